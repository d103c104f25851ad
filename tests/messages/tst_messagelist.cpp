// The list model on its own: the mark images, reading dates and
// priorities for the sort, the sort itself, rows appended after a sort,
// and the selected-row flags the mark commands work from.

#include "ListMarks.h"
#include "ListRows.h"
#include "ListTexts.h"
#include "MailDate.h"
#include "MarkImages.h"
#include "MessageListModel.h"
#include "MessageOrder.h"
#include "RowFinder.h"

#include <QDateTime>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <cmath>
#include <limits>

namespace {
// Builds a listed row numbered n with the given subject; the checks tell rows apart by rowKeys
// strings such as S2 S1, where the digit follows n.
MessageRow row(int n, const QString &subject)
{
    return listedRow(n, QString(), subject);
}
} // namespace

// Tests the list model and its helpers on their own: drawn mark icons, date parsing, cell texts at
// a fixed clock, priority ranks, sorting, and selection flags.
class TestMessageList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each of the two marks is drawn at 16 px at 1x and 2x and at 48 px at 1x, six rows in all.
    void markImages_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("scale");
        for (const QString &mark : {kMarkKeep, kMarkDelete})
            for (const auto &[size, scale] : {std::pair{16, 1.0}, {16, 2.0}, {48, 1.0}})
                QTest::addRow("%s %d@%gx", qPrintable(mark), size, scale)
                    << mark << size << qreal(scale);
    }
    void markImages()
    {
        QFETCH(QString, mark);
        QFETCH(int, size);
        QFETCH(qreal, scale);
        const QPixmap pm = MarkImages::icon(mark).pixmap(QSize(size, size), scale);
        // Drawn at the device's pixels, not scaled up from a small image.
        QCOMPARE(pm.size(), QSize(size, size) * scale);
        const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        // s is the side in device pixels, so every probe point below scales with it.
        const int s = img.width();
        const bool keep = mark == kMarkKeep;
        // Transparent corners, a white centre, the disc's colour beside it.
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(img.pixel(s - 1, s - 1)), 0);
        QCOMPARE(img.pixelColor(s / 2, s / 2), QColor(Qt::white));
        // At s = 16 this probes pixel (5, 11), down and left of the centre; keep expects a blue
        // disc, the other mark a red one, and a failure prints the colour found.
        const QColor side = img.pixelColor(s * 5 / 16, s * 11 / 16); // in the disc, off the sign
        QVERIFY2(keep ? side.blue() > 150 && side.red() < 100
                      : side.red() > 150 && side.blue() < 100,
                 qPrintable(side.name()));
        // Plus or bar: above the centre is white only for the plus.
        const QColor above = img.pixelColor(s / 2, s / 2 - s / 5);
        QCOMPARE(above == QColor(Qt::white), keep);
    }

    // Laid over a background (a selected row's highlight, a dark base, the
    // disc's own colour), each image keeps an outline that stands out from
    // it: going in from each corner, a pixel with a contrast of 3:1 or more
    // to the background comes before the disc's sign.
    void markImagesStandOutOnAnyBackground()
    {
        // Relative luminance as WCAG defines it for sRGB: each channel is linearised, then
        // weighted most toward green.
        const auto luminance = [](QColor c) {
            const auto channel = [](qreal v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                   0.0722 * channel(c.blueF());
        };
        // WCAG contrast ratio, from 1 for equal colours to 21 for black on white; the added 0.05
        // keeps the ratio finite for black.
        const auto contrast = [&](QColor a, QColor b) {
            const qreal la = luminance(a), lb = luminance(b);
            return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
        };
        const QColor backgrounds[] = {QColor(0x30, 0x8c, 0xc6), QColor(0x1e, 0x5a, 0xc8),
                                      QColor(0xd0, 0x22, 0x22), QColor(0x2a, 0x2a, 0x2a),
                                      QColor(Qt::white),        QColor(0x00, 0x00, 0x80)};
        for (const QString &mark : {kMarkKeep, kMarkDelete}) {
            // Both Normal and Selected modes are painted, since a QIcon can supply a different
            // pixmap for the Selected mode.
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Selected}) {
                for (const QColor &background : backgrounds) {
                    const int s = 16;
                    QImage img(s, s, QImage::Format_ARGB32);
                    // The image starts filled with the background, so only what the icon paints
                    // differs from it.
                    img.fill(background);
                    {
                        // The painter lives in its own block so painting ends when it is
                        // destroyed, before any pixel is read.
                        QPainter p(&img);
                        MarkImages::icon(mark).paint(&p, QRect(0, 0, s, s), Qt::AlignCenter, mode);
                    }
                    // Along the diagonals, which the plus and the bar stay off.
                    for (const QPoint corner :
                         {QPoint(0, 0), QPoint(s - 1, 0), QPoint(0, s - 1), QPoint(s - 1, s - 1)}) {
                        // The step points inward from its corner, e.g. (-1, 1) from the top right
                        // corner (15, 0).
                        const QPoint step(corner.x() ? -1 : 1, corner.y() ? -1 : 1);
                        bool outlined = false;
                        QPoint at = corner;
                        // s / 3 = 5 pixels are checked per diagonal; one pixel at 3:1 or more is
                        // enough.
                        for (int i = 0; i < s / 3; ++i, at += step)
                            outlined = outlined || contrast(img.pixelColor(at), background) >= 3.0;
                        QVERIFY2(
                            outlined,
                            qPrintable(QStringLiteral("%1 on %2").arg(mark, background.name())));
                    }
                }
            }
        }
    }

    void decorationOnlyInTheToggleColumn()
    {
        // The mark icon sits in column 0; every other column returns an invalid variant, not an
        // empty icon.
        MessageListModel m;
        m.appendRow(row(1, QStringLiteral("a")));
        QVERIFY(!m.index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        for (int c = 1; c < MessageListModel::ColumnCount; ++c)
            QVERIFY(!m.index(0, c).data(Qt::DecorationRole).isValid());
        // An unknown mark name yields a null icon, so only the exact mark strings draw anything.
        QVERIFY(MarkImages::icon(QStringLiteral("mark")).isNull()); // marks compare exactly
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // ISO 8601 in UTC; empty: not a date
        // The zone offset is taken off to reach UTC: 10:00 at +0100 is 09:00 UTC.
        QTest::newRow("RFC 5322") << "Fri, 02 Jan 2026 10:00:00 +0100"
                                  << "2026-01-02T09:00:00";
        // 23:30:05 at -0230 gains 2:30 and crosses midnight into 7 December.
        QTest::newRow("negative zone") << "Sat, 6 Dec 2025 23:30:05 -0230"
                                       << "2025-12-07T02:00:05";
        QTest::newRow("no weekday, no seconds") << "2 Jan 2026 10:00 +0000"
                                                << "2026-01-02T10:00:00";
        // Named zones are read: EST is five hours behind, so 10:00 EST is 15:00 UTC.
        QTest::newRow("zone name") << "Mon, 01 Dec 2025 10:00:00 EST"
                                   << "2025-12-01T15:00:00";
        QTest::newRow("GMT, comment") << "Mon, 01 Dec 2025 10:00:00 GMT (Greenwich)"
                                      << "2025-12-01T10:00:00";
        QTest::newRow("comment for zone") << "Mon, 1 Dec 2025 10:00:00 +0100 (CET)"
                                          << "2025-12-01T09:00:00";
        // Parenthesised comments and a folded line break are skipped between the parts.
        QTest::newRow("comments and folding") << "(sent) Mon,\r\n 1 (day) Dec 2025 10:00:00 +0000"
                                              << "2025-12-01T10:00:00";
        // Two-digit years: 98 reads as 1998 and 25 as 2025; a three-digit year is added to 1900,
        // so 103 is 2003.
        QTest::newRow("two-digit year") << "Tue, 01 Dec 98 10:00:00 +0000"
                                        << "1998-12-01T10:00:00";
        QTest::newRow("two-digit year, this century") << "01 Dec 25 10:00:00 +0000"
                                                      << "2025-12-01T10:00:00";
        QTest::newRow("three-digit year") << "01 Dec 103 10:00:00 +0000"
                                          << "2003-12-01T10:00:00";
        QTest::newRow("military zone") << "01 Dec 2025 10:00:00 Z"
                                       << "2025-12-01T10:00:00";
        // With no zone the time is read as UTC, the same as Z or +0000.
        QTest::newRow("no zone") << "01 Dec 2025 10:00:00"
                                 << "2025-12-01T10:00:00";
        // Second 60 is accepted and kept at second 59 of the same minute.
        QTest::newRow("leap second") << "31 Dec 2016 23:59:60 +0000"
                                     << "2016-12-31T23:59:59";
        QTest::newRow("month and weekday in full, any case")
            << "thursday, 1 JANUARY 2026 8:05:00 +0000"
            << "2026-01-01T08:05:00";
        // Every row from here down to the huge number must fail: empty, no date, an impossible
        // day, hour 24, zone minutes of 60, an unknown month or weekday, the asctime layout, or a
        // year too large.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("words") << "sometime soon"
                               << "";
        QTest::newRow("no such day") << "31 Feb 2026 10:00:00 +0000"
                                     << "";
        QTest::newRow("hour 24") << "1 Jan 2026 24:00:00 +0000"
                                 << "";
        QTest::newRow("zone minutes 60") << "1 Jan 2026 10:00:00 +0160"
                                         << "";
        QTest::newRow("not a month") << "1 Foo 2026 10:00:00 +0000"
                                     << "";
        QTest::newRow("not a weekday") << "Xyz, 1 Jan 2026 10:00:00 +0000"
                                       << "";
        QTest::newRow("asctime") << "Fri Jan  2 10:00:00 2026"
                                 << "";
        QTest::newRow("huge number") << "1 Jan 99999999999999999999 10:00 +0000"
                                     << "";
        // An unclosed comment at the end is tolerated, and the date before it still counts.
        QTest::newRow("unclosed comment") << "1 Jan 2026 10:00 +0000 (never ends"
                                          << "2026-01-01T10:00:00";
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const std::optional<qint64> instant = MailDate::parse(text);
        if (utc.isEmpty()) {
            // If a bad text parses anyway, the failure message shows the instant it gave.
            QVERIFY2(!instant, qPrintable(QString::number(instant.value_or(0))));
            return;
        }
        QVERIFY(instant);
        // ISODate on a UTC QDateTime ends in Z, which the expected strings leave out.
        QCOMPARE(QDateTime::fromSecsSinceEpoch(*instant, Qt::UTC).toString(Qt::ISODate),
                 utc + QLatin1Char('Z'));
    }

    // What the Sender, Received and Size cells show and their tooltips, at
    // a fixed "now" (Wednesday 4 March 2026, 12:00 UTC) in a given zone
    // and locale.
    void shownTexts_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("value"); // the header value, or the octets
        QTest::addColumn<int>("zoneHours"); // the user's zone, hours east of UTC
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("toolTip"); // empty: none

        const int received = MessageListModel::ReceivedColumn;
        const int sender = MessageListModel::SenderColumn;
        const int size = MessageListModel::SizeColumn;
        // For a readable date the tooltip is the raw header value; the two rows after the date
        // rows expect none.
        const auto date = [&](const char *name, const QString &value, int zone, const char *locale,
                              const QString &shown) {
            QTest::newRow(name) << received << value << zone << QString::fromLatin1(locale) << shown
                                << value;
        };
        // Today shows the time in the locale's form without seconds; earlier this year shows day
        // and month in the locale's order; another year shows the locale's short date, 12/31/25 in
        // the US.
        date("today: the time", "Wed, 04 Mar 2026 09:15:00 +0000", 0, "en_GB", "09:15");
        date("today, German", "4 Mar 2026 09:15 +0000", 0, "de_DE", "09:15");
        date("today, without seconds", "4 Mar 2026 09:15:30 +0000", 0, "C", "09:15");
        date("this year: day and month", "Sun, 1 Feb 2026 10:00:00 +0000", 0, "en_GB", "01/02");
        date("this year, German", "Sun, 1 Feb 2026 10:00:00 +0000", 0, "de_DE", "01.02");
        date("this year, US", "Sun, 1 Feb 2026 10:00:00 +0000", 0, "en_US", "2/1");
        date("this year, year first", "Sun, 1 Feb 2026 10:00:00 +0000", 0, "sv_SE", "02-01");
        date("another year: the full date", "Wed, 31 Dec 2025 23:00:00 +0000", 0, "en_GB",
             "31/12/2025");
        date("another year, US", "Wed, 31 Dec 2025 23:00:00 +0000", 0, "en_US", "12/31/25");
        // The same instants where the user lives.
        date("zone: another year is this year", "Wed, 31 Dec 2025 23:00:00 +0000", 1, "en_GB",
             "01/01");
        // 23:00 UTC on 3 March is 01:00 on 4 March at UTC+2, so it is today and shows the time;
        // likewise the row above turns 31 December 23:00 UTC into 1 January at UTC+1, this year.
        date("zone: yesterday is today", "Tue, 3 Mar 2026 23:00:00 +0000", 2, "en_GB", "01:00");
        // 23:30 at -0500 is 04:30 UTC on 5 March, 05:30 at UTC+1: past today, so day and month are
        // shown.
        date("zone: today is tomorrow", "Wed, 04 Mar 2026 23:30:00 -0500", 1, "en_GB", "05/03");
        // The sender's zone only fixes the instant: 09:15 at +0530 shows as 03:45 to a user at
        // UTC.
        date("zone of the sender", "Wed, 04 Mar 2026 09:15:00 +0530", 0, "en_GB", "03:45");
        // Text that is not a date is shown as it came, with no tooltip.
        QTest::newRow("not a date") << received << "sometime soon" << 0 << "en_GB"
                                    << "sometime soon"
                                    << "";
        QTest::newRow("no date") << received << "" << 0 << "en_GB"
                                 << ""
                                 << "";

        // A sender cell shows the display name, or the bare address when there is none; the
        // tooltip carries the full header only when it differs from what is shown.
        const auto from = [&](const char *name, const QString &value, const QString &shown) {
            QTest::newRow(name) << sender << value << 0 << "en_GB" << shown
                                << (shown == value ? QString() : value);
        };
        from("name and address", "Ann Lee <ann@x.org>", "Ann Lee");
        // Quotes and backslash escapes are removed from a quoted name, and the comma inside it
        // stays.
        from("quoted name", "\"Lee, Ann \\\"Jr\\\"\" <ann@x.org>", "Lee, Ann \"Jr\"");
        from("address in brackets only", "<ann@x.org>", "ann@x.org");
        from("empty name", "\"\" <ann@x.org>", "ann@x.org");
        from("no display name", "ann@x.org", "ann@x.org");
        // A name in a trailing comment is shown like a display name.
        from("name as a comment", "ann@x.org (Ann Lee)", "Ann Lee");
        from("neither form", "Ann Lee", "Ann Lee");
        from("empty", "", "");

        // Sizes show in thousands of bytes, rounded up, with no tooltip.
        const auto octets = [&](const char *name, qint64 value, const char *shown) {
            QTest::newRow(name) << size << QString::number(value) << 0 << "en_GB"
                                << QString::fromLatin1(shown) << "";
        };
        // 0 stays 0K, 1 to 1000 bytes show 1K, 1001 shows 2K and 12345 shows 13K.
        octets("0 bytes", 0, "0K");
        octets("1 byte", 1, "1K");
        octets("999 bytes", 999, "1K");
        octets("1000 bytes", 1000, "1K");
        octets("1001 bytes", 1001, "2K");
        octets("12 345 bytes", 12345, "13K");
        octets("40 000 000 bytes", 40000000, "40000K");
        // The largest qint64, 9223372036854775807, rounds up to 9223372036854776K.
        octets("the largest size", std::numeric_limits<qint64>::max(), "9223372036854776K");
        // A size of -1 shows an empty cell.
        octets("unknown", -1, "");
    }
    void shownTexts()
    {
        QFETCH(int, column);
        QFETCH(QString, value);
        QFETCH(int, zoneHours);
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        QFETCH(QString, toolTip);
        MessageListModel m;
        ListTexts::Clock clock;
        clock.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC); };
        // A QTimeZone built from seconds is a fixed offset east of UTC, e.g. 3600 for UTC+1.
        clock.zone = QTimeZone(zoneHours * 3600);
        clock.locale = QLocale(locale);
        m.setClock(clock);
        MessageRow r = row(1, QStringLiteral("Subject"));
        if (column == MessageListModel::SizeColumn)
            r.octets = value.toLongLong();
        else
            (column == MessageListModel::SenderColumn ? r.sender : r.date) = value;
        m.appendRow(r);
        const QModelIndex cell = m.index(0, column);
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), shown);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), toolTip);
        // The accessible text is expected to equal the displayed text.
        QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), shown);
        // Find and the filter lists see the value as it came.
        if (column != MessageListModel::SizeColumn)
            QCOMPARE(MessageListModel::columnText(m.row(0), column), value);
    }

    void priorityRanks()
    {
        // Ranks run from 1, highest, to 5, lowest; case and surrounding spaces are ignored, a
        // leading digit or word decides, and empty text, unknown words and numbers such as 0 and
        // 12 rank 3.
        const std::pair<const char *, int> ranks[] = {
            {"1", 1},          {"urgent", 1}, {" Urgent ", 1}, {"Highest", 1}, {"1 (Highest)", 1},
            {"2", 2},          {"HIGH", 2},   {"", 3},         {"normal", 3},  {"3", 3},
            {"bulk", 3},       {"12", 3},     {"0", 3},        {"4 (Low)", 4}, {"low", 4},
            {"non-urgent", 5}, {"5", 5},      {"lowest", 5}};
        for (const auto &[text, rank] : ranks)
            QVERIFY2(MessageOrder::priorityRank(QString::fromLatin1(text)) == rank, text);
    }

    void sortByMeaning_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("texts"); // of rows S1, S2, ...
        QTest::addColumn<QString>("ascending");
        QTest::addColumn<QString>("descending");
        // Not by weekday: Fri 02 Jan 2026 is the latest. What cannot be
        // read goes last, by text, in either direction.
        QTest::newRow("dates") << int(MessageListModel::ReceivedColumn)
                               << QStringList{"Fri, 02 Jan 2026 10:00:00 +0100",
                                              "Mon, 01 Dec 2025 10:00:00 +0000",
                                              "zz",
                                              "Sat, 06 Dec 2025 10:00:00 +0000",
                                              "aa",
                                              "Mon, 01 Dec 2025 11:00:00 +0100"}
                               << "S2 S6 S4 S1 S5 S3"
                               << "S1 S4 S2 S6 S3 S5";
        // The same instant in two zones: equal, so the listed order stays.
        QTest::newRow("equal instants")
            << int(MessageListModel::ReceivedColumn)
            << QStringList{"1 Dec 2025 11:00 +0100", "1 Dec 2025 10:00 GMT"} << "S1 S2"
            << "S1 S2";
        // Ranks here are 3, 5, 1, 3, 1, 4, 2 for S1 to S7; ties such as S3 and S5 keep their
        // listed order in both directions.
        QTest::newRow("priorities")
            << int(MessageListModel::PriorityColumn)
            << QStringList{"", "non-urgent", "1", "normal", "urgent", "Low", "High"}
            << "S3 S5 S7 S1 S4 S6 S2"
            << "S2 S6 S1 S4 S7 S3 S5";
        // Octets; an unknown size (empty) goes last.
        QTest::newRow("sizes") << int(MessageListModel::SizeColumn)
                               << QStringList{"10000", "100000000", "9999000", "", "0"}
                               << "S5 S1 S3 S2 S4"
                               << "S2 S3 S1 S5 S4";
        // By the name shown: quotation marks and angle brackets aside.
        QTest::newRow("senders") << int(MessageListModel::SenderColumn)
                                 << QStringList{"zed@x.org", "\"Young, Al\" <al@x.org>",
                                                "<bea@x.org>", "Carl <c@x.org>"}
                                 << "S3 S4 S2 S1"
                                 << "S1 S2 S4 S3";
        // Case is ignored, so A ties with a and b with B; each tie keeps its listed order even
        // descending, giving S5 S1 S4 S2 S3.
        QTest::newRow("text, case ignored, stable")
            << int(MessageListModel::SubjectColumn) << QStringList{"b", "A", "a", "B", "c"}
            << "S2 S3 S1 S4 S5"
            << "S5 S1 S4 S2 S3";
    }
    void sortByMeaning()
    {
        QFETCH(int, column);
        QFETCH(QStringList, texts);
        QFETCH(QString, ascending);
        QFETCH(QString, descending);
        MessageListModel m;
        for (int n = 1; n <= texts.size(); ++n) {
            MessageRow r = row(n, QString());
            // Odd rows get the delete mark and even rows keep, so after sorting each row's mark
            // can be checked against its number.
            r.mark = n % 2 ? kMarkDelete : kMarkKeep;
            const QString &text = texts[n - 1];
            if (column == MessageListModel::SizeColumn)
                r.octets = text.isEmpty() ? -1 : text.toLongLong();
            else
                (column == MessageListModel::ReceivedColumn   ? r.date
                 : column == MessageListModel::PriorityColumn ? r.priority
                 : column == MessageListModel::SenderColumn   ? r.sender
                                                              : r.subject) = text;
            m.appendRow(r);
        }
        for (const auto &[order, keys] :
             {std::pair{Qt::AscendingOrder, ascending}, {Qt::DescendingOrder, descending}}) {
            // The descending sort runs on the model the ascending sort left, so it must not depend
            // on the starting order.
            m.sortByColumn(column, order);
            QCOMPARE(rowKeys(m), keys);
            QCOMPARE(m.sortColumn(), column);
            QCOMPARE(m.sortOrder(), order);
            // Marks go with their rows.
            for (const MessageRow &r : m.rows())
                QCOMPARE(r.mark, r.number() % 2 ? kMarkDelete : kMarkKeep);
        }
        m.clear();
        // Clearing the model also resets the sort column to -1.
        QCOMPARE(m.sortColumn(), -1);
    }

    // Rows that a later retrieval adds go to the end in the order they
    // come; the list is ordered again only when the user sorts again.
    void rowsAppendedAfterASortGoToTheEnd()
    {
        MessageListModel m;
        m.appendRow(row(1, QStringLiteral("b")));
        m.appendRow(row(2, QStringLiteral("a")));
        m.sortByColumn(MessageListModel::SubjectColumn);
        QCOMPARE(rowKeys(m), QStringLiteral("S2 S1"));
        // Row 3 arrives after the sort with an empty subject, which would sort first, yet it is
        // placed at the end.
        m.appendRow(row(3, QString()));
        // Replacing the row at position 2, row 3, with subject 0 does not move it either.
        m.updateRow(2, row(3, QStringLiteral("0")));
        QCOMPARE(rowKeys(m), QStringLiteral("S2 S1 S3"));
        m.sortByColumn(MessageListModel::SubjectColumn);
        // Only sorting again places it: 0 comes before a and b.
        QCOMPARE(rowKeys(m), QStringLiteral("S3 S2 S1"));
    }

    void selectedRowsFromOverlappingAndPartialRanges()
    {
        MessageListModel m;
        for (int n = 1; n <= 6; ++n)
            m.appendRow(row(n, QString()));
        QItemSelectionModel sel(&m);
        // The ranges overlap on row 1 and cover only some columns; each touched row counts once,
        // giving flags for rows 0, 1 and 4.
        sel.select(QItemSelection(m.index(0, 2), m.index(1, 2)), QItemSelectionModel::Select);
        sel.select(QItemSelection(m.index(1, 0), m.index(1, 5)), QItemSelectionModel::Select);
        sel.select(m.index(4, 3), QItemSelectionModel::Select);
        // One char per model row, 1 where any cell of that row is selected.
        const std::vector<char> flags = ListMarks::selectedRows(sel, m.rowCount());
        QCOMPARE(flags, (std::vector<char>{1, 1, 0, 0, 1, 0}));

        // selectOnly drops the earlier selection and keeps only row 5.
        RowFinder::selectOnly(sel, QItemSelection(m.index(5, 0), m.index(5, 5)));
        QCOMPARE(ListMarks::selectedRows(sel, m.rowCount()), (std::vector<char>{0, 0, 0, 0, 0, 1}));
        // Given an empty selection it leaves nothing selected.
        RowFinder::selectOnly(sel, QItemSelection());
        QVERIFY(!sel.hasSelection());
    }
};

QTEST_MAIN(TestMessageList)
#include "tst_messagelist.moc"
