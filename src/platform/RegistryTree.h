#pragma once
// An in-memory registry tree: names compare without case and keep their
// case, subkeys enumerate in case-insensitive alphabetical order, class
// strings are kept. Key, class and value names holding CR, LF or NUL are
// refused (13); values may hold any text. The store file and the mail
// client view build on it.

#include "Registry.h"

#include <QList>
#include <QMap>
#include <QString>

class RegistryTree : public Registry {
public:
    struct Value {
        QString name; // empty: the default value
        QString data; // the text, or for non-string values the .reg text after '='
        bool isString = true;
    };
    struct Key {
        QString path; // as first written, without leading or trailing backslash
        QString className;
        QList<Value> values;
    };

    long createKey(const QString &path, const QString &className, bool forWriting) override;
    long openKey(const QString &path) const override;
    long queryValue(const QString &path, const QString &name, QString *text,
                    int bufferChars) const override;
    long setValue(const QString &path, const QString &name, const QString &text) override;
    long setValues(const QString &path, const QList<std::pair<QString, QString>> &values) override;
    long enumKey(const QString &path, int index, QString *name, int bufferChars) const override;
    long deleteKey(const QString &path, const QString &subkey) override;

    // A read-only tree refuses every change with 5.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // Keys in case-insensitive path order, for writing the tree out.
    QList<Key> keys() const { return m_keys.values(); }
    void clear() { m_keys.clear(); }
    Key &ensureKey(const QString &path, const QString &className);
    static QString normalize(const QString &path);

protected:
    // Called after every successful change; the store file saves there.
    // A non-zero result undoes nothing but is returned to the caller.
    virtual long changed() { return RegResult::Success; }
    // Whether a key may be opened for writing now.
    virtual long writable() const { return RegResult::Success; }

private:
    // Sets one value in memory, without saving.
    static void put(Key &key, const QString &name, const QString &text);
    static QString foldKey(const QString &path) { return normalize(path).toCaseFolded(); }
    QMap<QString, Key> m_keys; // folded path -> key
    bool m_readOnly = false;
};
