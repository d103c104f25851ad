#include "SharedColumnStretch.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

SharedColumnStretch::SharedColumnStretch(QTreeView &view, std::vector<int> columns)
    : QObject(&view), m_view(view), m_viewport(view.viewport()), m_columns(std::move(columns))
{
    m_viewport->installEventFilter(this);
}

bool SharedColumnStretch::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport is compared with the pointer kept at the start: while the
    // list is being destroyed the viewport still sends events, and the view
    // is no longer a tree view to ask.
    if (event->type() == QEvent::Resize && watched == m_viewport) {
        const int width = m_viewport->width();
        // The first time, the columns fill the list; later they follow it.
        if (m_width >= 0)
            share(width - m_width);
        else if (m_fillFirst)
            share(width - m_view.header()->length());
        m_width = width;
    }
    return QObject::eventFilter(watched, event);
}

void SharedColumnStretch::fill()
{
    m_width = m_view.viewport()->width();
    share(m_width - m_view.header()->length());
}

void SharedColumnStretch::share(int change)
{
    QHeaderView *header = m_view.header();
    std::vector<int> sharing;
    int shared = 0;
    for (int c : m_columns) {
        if (c < header->count() && !header->isSectionHidden(c)) {
            sharing.push_back(c);
            shared += header->sectionSize(c);
        }
    }
    if (sharing.empty() || change == 0)
        return;
    int left = change;
    for (size_t i = 0; i < sharing.size(); ++i) {
        const int size = header->sectionSize(sharing[i]);
        // In proportion to the widths; the last takes what rounding left.
        const int part = i + 1 == sharing.size() ? left
                         : shared > 0            ? int(qint64(change) * size / shared)
                                                 : change / int(sharing.size());
        const int least =
            std::max(header->minimumSectionSize(), header->sectionSizeHint(sharing[i]));
        const int width = std::max(size + part, std::min(size, least));
        header->resizeSection(sharing[i], width);
        left -= width - size;
    }
}
