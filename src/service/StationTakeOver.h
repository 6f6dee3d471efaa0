#pragma once

#include <QString>

// Where a station's settings and records are, for lurnd --take-over: the
// user's (a station installed before the service ran Lurn in that user's
// session) and the service's own.
struct TakeOverPlaces
{
    QString userName;
    QString userHome;
    QString configPath;       // the service's lurnd.conf
    QString passwordFilePath; // the service's pgpass
    QString stateDirectory;   // the service's records.sqlite is in it
};

// Takes the user's station over: the names, rates and operator's password
// and where the records go (Lurn.conf) into lurnd.conf, the station role's
// line for that server (~/.pgpass) into the service's pgpass, and the
// records (records.sqlite) into the service's file, keeping their ids. Run
// again, it changes nothing more. report says, in Spanish, what was taken
// and what the operator should remove from the user's account; false when a
// part could not be taken (report says which).
bool takeOverStation(const TakeOverPlaces& places, QString& report);

// lurnd --take-over USER, as root: the places from the user's home and the
// service's environment.
int runTakeOver(const QString& user);
// lurnd --set-password: a new operator's password, read from standard input
// (one line), into lurnd.conf.
int runSetPassword();
