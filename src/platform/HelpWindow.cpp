#include "HelpWindow.h"

#include "AppPaths.h"
#include "FormControls.h"
#include "Resources.h"
#include "Twips.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
QPointer<HelpWindow> &theWindow()
{
    static QPointer<HelpWindow> window;
    return window;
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
    resize(640, 480);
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
    theWindow()->open(pageFor(contextNumber));
}

QUrl HelpWindow::currentPage() const
{
    return m_browser->source();
}
