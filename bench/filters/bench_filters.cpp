// Applying a large sender list to a long message list: reading the file,
// matching every row against every item, and replacing the selection.
// Prints milliseconds; run it from the build tree (bin/bench_filters).

#include "BestOf.h"
#include "FilterListApplier.h"
#include "FilterListFile.h"
#include "FilterListPath.h"
#include "TextMatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

namespace {
constexpr int kRows = 10000;
constexpr int kItems = 5000;

QString word(QRandomGenerator &random, int length)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(letters[random.bounded(26)]);
    return text;
}

QString capitalised(QString text)
{
    text[0] = text[0].toUpper();
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);

    QRandomGenerator random(42);
    // Senders as mail programs show them; every other row comes from one of
    // the listed domains, the worst case for the selection (5,000 ranges).
    QStringList listedDomains;
    for (int i = 0; i < kItems / 2; ++i)
        listedDomains << word(random, 6 + random.bounded(6)) + QStringLiteral(".example");
    MessageListModel model;
    for (int r = 0; r < kRows; ++r) {
        MessageRow row;
        row.key = QStringLiteral("S%1").arg(r + 1);
        const QString domain = r % 2 ? listedDomains[random.bounded(int(listedDomains.size()))]
                                     : word(random, 8) + QStringLiteral(".example");
        row.sender = capitalised(word(random, 5 + random.bounded(4))) + QLatin1Char(' ') +
                     capitalised(word(random, 6 + random.bounded(5))) + QStringLiteral(" <") +
                     word(random, 7) + QLatin1Char('@') + domain + QLatin1Char('>');
        row.subject = capitalised(word(random, 8)) + QLatin1Char(' ') + word(random, 6);
        model.appendRow(row);
    }
    // Half the items are domains (in upper case, so case matters), half are
    // words and names that mostly match nothing.
    QStringList items;
    for (const QString &domain : listedDomains)
        items << domain.toUpper();
    for (int i = items.size(); i < kItems; ++i)
        items << (i % 3 ? word(random, 5 + random.bounded(8))
                        : QStringLiteral(" ") + word(random, 4));
    const QString path = FilterListPath(QStringLiteral("Bench"), kSenderListSuffix);
    if (WriteFilterList(path, items)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    // The selection of a shown list view, set up as the main window's.
    QTreeView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setUniformRowHeights(true);
    view.resize(640, 300);
    view.show();
    QItemSelectionModel &selection = *view.selectionModel();
    qsizetype selected = 0;
    const double read = best(5, [&] { selected = ReadFilterList(path).items.size(); });
    const double match = best(5, [&] {
        selected =
            FilterListApplier(items, MessageListModel::SenderColumn).matchingRows(model).size();
    });
    const qsizetype ranges = selected;
    // Each run replaces a different selection of many ranges.
    const auto otherSelection = [&] {
        FilterListApplier({QStringLiteral("e")}, MessageListModel::SubjectColumn).apply(selection);
    };
    const double apply = best(
        5,
        [&] {
            ApplyFilterList(nullptr, QStringLiteral("Bench"), kSenderListSuffix,
                            MessageListModel::SenderColumn, selection);
        },
        otherSelection);
    selected = selection.selectedRows().size();
    qsizetype plainMatches = 0;
    const double plain = best(1, [&] {
        plainMatches = 0;
        for (const MessageRow &row : model.rows()) {
            for (const QString &item : items) {
                if (TextContains(row.sender, item)) {
                    ++plainMatches;
                    break;
                }
            }
        }
    });

    std::printf("sender list of %d items, %d rows, %lld rows selected in %lld ranges\n", kItems,
                kRows, qlonglong(selected), qlonglong(ranges));
    std::printf("read the list file:                 %8.1f ms\n", read);
    std::printf("match all rows:                     %8.1f ms\n", match);
    std::printf("ApplyFilterList, replacing a selection: %5.1f ms (read, match, select)\n", apply);
    std::printf("for comparison, item by item with TextContains alone: %.1f ms (%lld rows)\n",
                plain, qlonglong(plainMatches));
    return selected == plainMatches ? 0 : 1;
}
