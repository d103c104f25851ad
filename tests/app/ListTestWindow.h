#pragma once
// A real main window for the list and command-state tests, over an
// in-memory profile store, with rows added as header retrieval adds them.

#include "AppServices.h"
#include "Desktop.h"
#include "InstallSettings.h"
#include "MessageListModel.h"
#include "ProfileContext.h"
#include "ProfileStore.h"
#include "RegistryTree.h"
#include "TempHome.h"

#include <memory>

struct ListTestWindow {
    TempHome home;
    RegistryTree registry;
    ProfileStore store{registry, ProfileScrambler(InstallSettings::current().scramblerKey)};
    ProfileContext profiles{store};
    AppServices services{profiles};
    std::unique_ptr<Desktop> desktop = std::make_unique<Desktop>(services);

    MessageListModel &model() { return *desktop->messages; }

    // Appends a row keyed "S" + its number; sizeK is its size in kilobytes
    // (none: unknown).
    void addRow(const QString &sender, const QString &subject, const QString &sizeK = QString(),
                const QString &date = QString(), const QString &priority = QString())
    {
        MessageRow row;
        row.key = QStringLiteral("S%1").arg(model().rowCount() + 1);
        row.sender = sender;
        row.subject = subject;
        row.date = date;
        row.priority = priority;
        row.octets = sizeK.isEmpty() ? -1 : sizeK.toLongLong() * 1000;
        model().appendRow(row);
    }
};
