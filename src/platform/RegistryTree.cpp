/*
 * Keeps the registry in memory for the Registry interface: one map of keys by case-folded path,
 * each holding its path as first written, a class string and its values in insertion order. Each
 * mutating call validates its input, refuses with 5 when the tree is read-only, changes memory,
 * then returns what changed() returns; createKey also asks writable() first. Because ensureKey
 * creates parents along with children, a key's descendants sit together after it in map order,
 * which enumKey scans.
 */
#include "RegistryTree.h"

namespace {
// Every name goes on one line of the store file.
bool isStorableName(const QString &name)
{
    return !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n')) &&
           !name.contains(QChar(0));
}
} // namespace

QString RegistryTree::normalize(const QString &path)
{
    QString p = path;
    // Only the ends are trimmed: "\\A\\B\\" becomes "A\\B"; separators inside stay as given.
    while (p.startsWith(QLatin1Char('\\')))
        p.remove(0, 1);
    while (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    return p;
}

RegistryTree::Key &RegistryTree::ensureKey(const QString &path, const QString &className)
{
    const QString norm = normalize(path);
    // Parents exist whenever a child does; they get no class of ours.
    const int cut = norm.lastIndexOf(QLatin1Char('\\'));
    // cut > 0 suffices because normalize left no leading backslash; "A\\B\\C" first ensures
    // "A\\B", which ensures "A". An existing key keeps its first spelling and class, so className
    // applies only to a newly inserted key.
    if (cut > 0)
        ensureKey(norm.left(cut), QString());
    auto it = m_keys.find(norm.toCaseFolded());
    if (it == m_keys.end())
        it = m_keys.insert(norm.toCaseFolded(), Key{norm, className, {}});
    return *it;
}

long RegistryTree::createKey(const QString &path, const QString &className, bool forWriting)
{
    // Bad names give 13 before any read-only or access check.
    if (normalize(path).isEmpty() || !isStorableName(path) || !isStorableName(className))
        return RegResult::InvalidData;
    const bool exists = m_keys.contains(foldKey(path));
    // Opening an existing key without forWriting still succeeds on a read-only tree.
    if (m_readOnly && (forWriting || !exists))
        return RegResult::AccessDenied;
    if (forWriting || !exists) {
        if (const long r = writable(); r != RegResult::Success)
            return r;
    }
    // An existing key is not rewritten, and its class string stays as it was.
    if (exists)
        return RegResult::Success;
    ensureKey(path, className);
    return changed();
}

long RegistryTree::openKey(const QString &path) const
{
    return m_keys.contains(foldKey(path)) ? RegResult::Success : RegResult::NotFound;
}

long RegistryTree::queryValue(const QString &path, const QString &name, QString *text,
                              int bufferChars) const
{
    const auto it = m_keys.constFind(foldKey(path));
    if (it == m_keys.cend())
        return RegResult::NotFound;
    for (const Value &v : it->values) {
        if (v.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // bufferChars counts the terminator: a 5-character value needs 6, and with 5 the call
        // gives 234. text may be null to learn only whether it fits.
        if (v.data.size() + 1 > bufferChars)
            return RegResult::MoreData;
        if (text)
            *text = v.data;
        return RegResult::Success;
    }
    return RegResult::NotFound;
}

void RegistryTree::put(Key &key, const QString &name, const QString &text)
{
    for (Value &v : key.values) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) {
            // The stored name keeps its first spelling; raw dword or hex data is replaced by a
            // string.
            v.data = text;
            v.isString = true;
            return;
        }
    }
    key.values.append(Value{name, text, true});
}

long RegistryTree::setValue(const QString &path, const QString &name, const QString &text)
{
    return setValues(path, {{name, text}});
}

long RegistryTree::setValues(const QString &path, const QList<std::pair<QString, QString>> &values)
{
    auto it = m_keys.find(foldKey(path));
    if (it == m_keys.end())
        return RegResult::NotFound;
    if (m_readOnly)
        return RegResult::AccessDenied;
    // All names are checked before any is put, so one bad name leaves the key unchanged. Texts are
    // not checked; the store writes those it cannot quote as hex(1): data.
    for (const auto &[name, text] : values)
        if (!isStorableName(name))
            return RegResult::InvalidData;
    for (const auto &[name, text] : values)
        put(*it, name, text);
    return changed();
}

long RegistryTree::enumKey(const QString &path, int index, QString *name, int bufferChars) const
{
    const QString folded = foldKey(path);
    if (!m_keys.contains(folded))
        return RegResult::NotFound;
    const QString prefix = folded + QLatin1Char('\\');
    // m_keys is ordered by folded path, so direct children come in
    // case-insensitive alphabetical order.
    int seen = 0;
    for (auto it = m_keys.lowerBound(prefix); it != m_keys.cend() && it.key().startsWith(prefix);
         ++it) {
        // Skips grandchildren: under "a", with keys "a\\b", "a\\b\\c" and "a\\d", index 0 gives
        // "b", 1 gives "d" and 2 gives 259.
        if (it.key().indexOf(QLatin1Char('\\'), prefix.size()) >= 0)
            continue;
        if (seen++ == index) {
            // The name comes from the stored path, so its case is as first written.
            const QString child = it->path.mid(prefix.size());
            if (child.size() + 1 > bufferChars)
                return RegResult::MoreData;
            if (name)
                *name = child;
            return RegResult::Success;
        }
    }
    return RegResult::NoMoreItems;
}

long RegistryTree::deleteKey(const QString &path, const QString &subkey)
{
    // An empty subkey would name path itself; that is refused with 13.
    if (normalize(subkey).isEmpty())
        return RegResult::InvalidData;
    const QString folded = foldKey(path + QLatin1Char('\\') + normalize(subkey));
    auto it = m_keys.find(folded);
    if (it == m_keys.end())
        return RegResult::NotFound;
    if (m_readOnly)
        return RegResult::AccessDenied;
    const QString prefix = folded + QLatin1Char('\\');
    auto next = std::next(it);
    // Only the key right after it in folded order is looked at: when that one lies under it, the
    // delete is refused with 5.
    if (next != m_keys.end() && next.key().startsWith(prefix))
        return RegResult::AccessDenied;
    m_keys.erase(it);
    return changed();
}
