#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

// What a station shows the counter: one row of the stations table.
struct StationStatus
{
    // Waiting: started, the station service waits for the customer's login
    // before it counts; Lapsed: nobody came, the start was given up (the
    // seat is free).
    enum class State { Idle, Running, Warning, Ended, Stopped, Waiting, Lapsed };
    State state = State::Idle;
    QString sessionId; // empty when no countdown has run
    QDateTime startedAt;
    std::optional<int> plannedSeconds;
    // Time left when publish() was called, from the countdown's elapsed-time
    // clock; the link ages it by its own steady clock before each write and
    // writes ends_at on the server's clock.
    std::optional<qint64> remainingSeconds;
    std::optional<int> ratePerHour;
    std::optional<qint64> cost;
    // An open session: it counts up with no planned length (plannedSeconds
    // and remainingSeconds stay empty) and is priced by its elapsed time.
    bool openEnded = false;
    // The station's two rates as its rate fields hold them, for the counter
    // to show; nothing when a field is not a rate.
    std::optional<int> rate1, rate2;
    // Whether the station service sees its face in the customer's session;
    // nothing from the program alone, which is its own face.
    std::optional<bool> facePresent;
};
Q_DECLARE_METATYPE(StationStatus)

const char* stateName(StationStatus::State state);

// The link's state, for the report window and the console.
struct LinkStatus
{
    bool connected = false;
    QString problem; // Spanish, when not connected or when a request was refused
};
Q_DECLARE_METATYPE(LinkStatus)
