#pragma once
// What the main window looks like when the user leaves it (its place and
// size, the message list's column widths and order), remembered per user
// in $XDG_STATE_HOME/Trawlet/window.ini. Never in the profile store, where
// every subkey is a profile.

#include <QByteArray>
#include <QRect>
#include <QString>

struct WindowMemory {
    QByteArray geometry;        // QWidget::saveGeometry
    QByteArray listColumns;     // QHeaderView::saveState of the message list
    bool previewShown = true;   // the preview pane's menu item
    QByteArray previewSplitter; // QSplitter::saveState: the list's and the pane's heights

    static QString defaultPath();
    // A missing or unreadable file gives an empty state: the window then
    // opens as designed.
    static WindowMemory load(const QString &path = defaultPath());
    bool save(const QString &path = defaultPath()) const;

    // A window's outer geometry made to fit the available area of a screen:
    // no larger than the area, and wholly on it. A window saved on a larger
    // screen, or a hostile size, comes back where it can be used.
    static QRect fitted(const QRect &frame, const QRect &available);
    // The size of the window at its first start: about 60 % of the
    // available area, never below the designed size, never above the area.
    static QSize firstStartSize(const QSize &designed, const QRect &available);

private:
    // Every remembered value with its key: a new value is a member and a
    // line here.
    template <typename State, typename Visit> static void fields(State &state, Visit visit)
    {
        visit("geometry", state.geometry);
        visit("listColumns", state.listColumns);
        visit("previewShown", state.previewShown);
        visit("previewSplitter", state.previewSplitter);
    }
};
