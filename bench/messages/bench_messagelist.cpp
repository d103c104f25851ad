// Times the message list's work on a large mailbox, shown in a list view
// set up as the main window's: appending rows one at a time as header
// retrieval does, sorting, Select All followed by Toggle, and a find over
// every row. Each figure includes the view's own update after the work.
// Prints milliseconds; run it offscreen: QT_QPA_PLATFORM=offscreen.

#include "ListMarks.h"
#include "MessageListModel.h"
#include "RowFinder.h"
#include "ViewRepaintThrottle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

// Twelve words, some the same word in other cases and endings ("offer", "OFFER", "Offers"), so a
// subject find meets several spellings.
const char *const kWords[] = {"offer",  "Minutes", "invoice", "Re:",    "meeting", "OFFER",
                              "weekly", "news",    "report",  "Offers", "holiday", "update"};

// Builds row n entirely from n, so every run has the same rows. For n = 1: subject "offer news
// number 7919 (odd)", date day 2 at 01:01, no priority, 37000 octets.
MessageRow makeRow(int n)
{
    MessageRow row;
    row.key = QStringLiteral("S%1").arg(n);
    row.sender = QStringLiteral("\"Sender %1\" <user%2@example.org>").arg(n % 997).arg(n % 313);
    row.subject = QStringLiteral("%1 %2 number %3")
                      .arg(QLatin1String(kWords[n % 12]), QLatin1String(kWords[(n * 7) % 12]))
                      .arg(n * 7919 % 10007);
    if (n % 2 == 1)
        row.subject += QStringLiteral(" (odd)"); // every other row: the most scattered find
    row.date = QStringLiteral("Mon, %1 Dec 2026 %2:%3:00 +0000")
                   .arg(n % 28 + 1)
                   .arg(n % 24, 2, 10, QLatin1Char('0'))
                   .arg(n % 60, 2, 10, QLatin1Char('0'));
    // Every fifth row gets priority "3"; the others have none.
    row.priority = n % 5 == 0 ? QStringLiteral("3") : QString();
    row.octets = qint64(n) * 37 % 5000 * 1000;
    return row;
}

// A model in a tree view, shown, so each timed step also pays for the view's response to the
// model's changes.
struct ListUnderTest {
    MessageListModel model;
    QTreeView view;
    ListUnderTest()
    {
        view.setModel(&model);
        view.setRootIsDecorated(false);
        view.setItemsExpandable(false);
        view.setUniformRowHeights(true);
        view.setAllColumnsShowFocus(true);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.header()->setSectionsMovable(true);
        view.resize(633, 290);
        view.show();
    }
};

// Runs the work, then lets the event loop run once so the layout and repaint the work queued are
// included; returns milliseconds with fractions, from nanoseconds.
double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Appends every row without the event loop in between, then lets the view catch up once, unlike
// appendShown.
void fill(ListUnderTest &list, int rows)
{
    for (int n = 1; n <= rows; ++n)
        list.model.appendRow(makeRow(n));
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen only when no platform is set, so a real display can still be chosen from the
    // environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kRows = 10000;

    // Times at 2500, 5000 and 10000 rows are running totals from the first append, not per-block
    // times.
    std::printf("Appending rows one at a time to the model, the view not shown:\n");
    {
        MessageListModel model;
        QElapsedTimer timer;
        timer.start();
        for (int n = 1; n <= kRows; ++n) {
            model.appendRow(makeRow(n));
            if (n == 2500 || n == 5000 || n == 10000)
                std::printf("  %5d rows: %8.1f ms\n", n, double(timer.nsecsElapsed()) / 1e6);
        }
    }

    // Appends the rows one at a time with the event loop running after each,
    // as it does between two server replies, optionally throttled.
    auto appendShown = [](bool throttled) {
        ListUnderTest list;
        // Declared after list, so the throttle, which holds the view's address, is destroyed
        // before the view.
        std::optional<ViewRepaintThrottle> throttle;
        if (throttled)
            throttle.emplace(&list.view);
        QElapsedTimer timer;
        timer.start();
        for (int n = 1; n <= kRows; ++n) {
            list.model.appendRow(makeRow(n));
            QCoreApplication::processEvents();
            if (n == 2500 || n == 5000 || n == 10000)
                std::printf("  %5d rows: %8.1f ms\n", n, double(timer.nsecsElapsed()) / 1e6);
        }
    };
    std::printf("Appending rows one at a time to the shown list, the event loop (layout and\n"
                "repaint) running after each row as it does between two server replies:\n");
    appendShown(false);
    std::printf("The same under the list's throttle, as during a header retrieval (rows shown\n"
                "and painted at most every 100 ms):\n");
    appendShown(true);

    std::printf("With %d rows (each figure includes the view's update):\n", kRows);
    {
        ListUnderTest list;
        fill(list, kRows);
        // ListMarks acts on this selection model, so the finds below change which rows its Toggle
        // and Delete reach.
        QItemSelectionModel &selection = *list.view.selectionModel();
        ListMarks marks(list.model, selection);

        std::printf("  sort by subject, nothing selected:   %8.1f ms\n",
                    timed([&] { list.model.sortByColumn(MessageListModel::SubjectColumn); }));
        std::printf("  sort by size, nothing selected:      %8.1f ms\n",
                    timed([&] { list.model.sortByColumn(MessageListModel::SizeColumn); }));
        std::printf("  Select All:                          %8.1f ms\n",
                    timed([&] { marks.selectAll(); }));
        std::printf("  Toggle on every row:                 %8.1f ms\n",
                    timed([&] { marks.ToggleSelectedMarks(); }));
        std::printf("  Select All and Toggle, together:     %8.1f ms\n", timed([&] {
                        // Select All above left every row selected, so the selection is cleared
                        // first for Select All to start from nothing.
                        selection.clearSelection();
                        marks.selectAll();
                        marks.ToggleSelectedMarks();
                    }));
        std::printf("  sort by sender, every row selected:  %8.1f ms\n",
                    timed([&] { list.model.sortByColumn(MessageListModel::SenderColumn); }));
        // Selects only the rows whose subject contains item, replacing the current selection.
        auto find = [&](QStringView item) {
            RowFinder::selectOnly(
                selection,
                RowFinder::rowsContaining(list.model, MessageListModel::SubjectColumn, item));
        };
        std::printf("  find \"offer\" in subjects:            %8.1f ms\n",
                    timed([&] { find(u"offer"); }));
        std::printf("  find \"(odd)\", every other row:       %8.1f ms\n",
                    timed([&] { find(u"(odd)"); }));
        // Only the 5000 odd rows are selected now, the ones the "(odd)" find chose.
        std::printf("  Toggle on every other row:           %8.1f ms\n",
                    timed([&] { marks.ToggleSelectedMarks(); }));
        std::printf("  Select All over every other row:     %8.1f ms\n",
                    timed([&] { marks.selectAll(); }));
        // Select All has just selected every row, so this find has to narrow the selection back to
        // the odd rows.
        std::printf("  find \"(odd)\" again after Select All: %8.1f ms\n",
                    timed([&] { find(u"(odd)"); }));
        std::printf("  sort by date, find's rows selected:  %8.1f ms\n",
                    timed([&] { list.model.sortByColumn(MessageListModel::ReceivedColumn); }));
        std::printf("  Delete on the selected rows:         %8.1f ms\n",
                    timed([&] { marks.MarkSelectedForDelete(); }));
        // Counts read back from the model after Delete, showing how many rows the marks reached.
        std::printf("  (%lld rows marked for deletion, %lld to fetch)\n",
                    static_cast<long long>(list.model.deleteCount()),
                    static_cast<long long>(list.model.fetchCount()));
    }
    return 0;
}
