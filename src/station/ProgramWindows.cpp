/*
 * Makes the three windows in the header's order and ends them in reverse; the shell's main window
 * is cleared first, so it never points at a deleted window.
 */
#include "station/ProgramWindows.h"

#include "platform/AppShell.h"
#include "platform/Platform.h"
#include "station/Ufer.h"
#include "station/uAviso.h"
#include "station/uDemanaClau.h"

void createWindows(StationService* service)
{
    fmFer = new TfmFer(service);
    fmAviso = new TfmAviso;
    fmDemanaClau = new TfmDemanaClau;
    fmFer->becomeFace();
    platform::services().app->setMainWindow(fmFer);
}

void destroyWindows()
{
    platform::services().app->setMainWindow(nullptr);
    delete fmDemanaClau;
    fmDemanaClau = nullptr;
    delete fmAviso;
    fmAviso = nullptr;
    delete fmFer;
    fmFer = nullptr;
}
