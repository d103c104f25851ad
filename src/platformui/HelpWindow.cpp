#include "HelpWindow.h"

#include "AppPaths.h"
#include "FormControls.h"
#include "Resources.h"
#include "Twips.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
QPointer<HelpWindow> &theWindow()
{
    static QPointer<HelpWindow> window;
    return window;
}

// The relative luminance of a colour (WCAG 2).
double luminance(const QColor &colour)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The palette's link colour, made lighter or darker until it reads on the
// page's background (a dark palette often keeps the usual dark blue).
QColor readableLink(const QPalette &palette)
{
    QColor link = palette.color(QPalette::Link);
    const QColor base = palette.color(QPalette::Base);
    const bool darkPage = luminance(base) < 0.2;
    for (int step = 0; step < 40 && contrast(link, base) < 4.5; ++step)
        link = darkPage ? link.lighter(115) : link.darker(115);
    return link;
}
} // namespace

HelpWindow::HelpWindow() : m_browser(new QTextBrowser(this))
{
    initPlatformResources();
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Trawlet Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    m_browser->setOpenExternalLinks(true);
    // Pages installed beside the program come first; the copies built into
    // the program serve when they are missing.
    const QString installed = AppPaths::installDir() + QStringLiteral("/help");
    QStringList paths;
    if (QDir(installed).exists())
        paths << installed;
    paths << QStringLiteral(":/help");
    m_browser->setSearchPaths(paths);
    auto *cmdClose =
        makeLayoutButton(this, "cmdClose", QStringLiteral("Close"), QSize(twips(1095), twips(375)));
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // Esc closes the help wherever the focus is in it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, twips(120));
    layout->addWidget(m_browser, 1);
    QHBoxLayout *buttons = buttonRow({cmdClose});
    buttons->setContentsMargins(0, 0, twips(120), 0);
    layout->addLayout(buttons);
    applyPalette();
    resize(640, 480);
}

void HelpWindow::applyPalette()
{
    const QString link = readableLink(m_browser->palette()).name();
    m_browser->document()->setDefaultStyleSheet(
        QStringLiteral("a { color: %1; } dt { font-weight: bold; }").arg(link));
}

void HelpWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyPalette();
        m_browser->reload();
    }
}

HelpWindow *HelpWindow::instance()
{
    return theWindow().data();
}

QString HelpWindow::pageFor(int contextNumber)
{
    switch (contextNumber) {
    case Settings:
        return QStringLiteral("settings.html");
    case ProfileSelection:
        return QStringLiteral("profiles.html");
    case FilterLists:
        return QStringLiteral("filters.html");
    case ImportAndTrust:
        return QStringLiteral("import.html");
    default:
        return QStringLiteral("index.html");
    }
}

void HelpWindow::open(const QString &page)
{
    m_browser->setSource(QUrl(page));
    show();
    raise();
    activateWindow();
}

void HelpWindow::showContents()
{
    showTopic(0);
}

void HelpWindow::showTopic(int contextNumber)
{
    if (!theWindow())
        theWindow() = new HelpWindow();
    // Over a modal dialog a plain window could not be used until the
    // dialog closes; there the help is modal itself, above the dialog.
    const Qt::WindowModality modality =
        QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal;
    if (theWindow()->windowModality() != modality) {
        theWindow()->hide();
        theWindow()->setWindowModality(modality);
    }
    // It opens over the window it was asked from.
    QWidget *from = QApplication::activeWindow();
    if (!theWindow()->isVisible() && from && from != theWindow())
        centreOver(theWindow(), from);
    theWindow()->open(pageFor(contextNumber));
}

QUrl HelpWindow::currentPage() const
{
    return m_browser->source();
}
