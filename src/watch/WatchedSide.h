#pragma once

#include "watch/BrowserSide.h"
#include "watch/ServerTakeUp.h"

#include <QPointer>
#include <QString>

#include <optional>

class ConversationClient;
class QLineEdit;
class TfrmMemo;

// Everything the watcher holds for one browser side.
struct WatchedSide
{
    // Where the side's poll of the current tick stands.
    enum class Stage { Idle, First, Second };

    explicit WatchedSide(const BrowserSide &browser) : browser(browser) {}

    // Forgets the poll under way (its reply, if one comes, is skipped by the conversation).
    void resetPoll()
    {
        stage = Stage::Idle;
        startedThisTick = false;
    }
    bool isAsking() const { return stage != Stage::Idle; }

    const BrowserSide &browser;
    ConversationClient *conversation = nullptr;
    bool connected = false;
    QLineEdit *edit = nullptr;        // where its current address is shown
    QString lastAddress;              // the last address seen; empty at start-up and Reconnect
    QPointer<TfrmMemo> note;
    bool noteShown = false;
    Stage stage = Stage::Idle;
    bool startedThisTick = false;     // its tick is still waiting for its first request
    std::optional<ServerTakeUp::SocketFile> openedOn; // the socket its conversation was opened on
    QPointer<ConversationClient> opening;  // a conversation whose opening is under way
};
