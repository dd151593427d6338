#include "PeriodicThread.h"

#include "Clock.h"
#include "PeriodicTimer.h"

using namespace fw;

PeriodicThread::~PeriodicThread() = default;

void PeriodicThread::Event_Run() {
    if (ItsOwner == nullptr) return;
    ItsLastTime = Microseconds();
    ItsNextTime = ItsLastTime + 15000.0;
    ItsEndFlag = false;
    while (!ItsEndFlag) {
        double now = Microseconds();
        if (ItsNextTime < now || now < ItsLastTime) {
            // The owner may have gone while we were suspended.
            if (ItsOwner == nullptr) break;
            ItsOwner->ExternalTrigger();
            ItsLastTime = now;
            ItsNextTime = now + 1000.0;
        }
        Yield();
    }
}

String PeriodicThread::VersionInfo() {
    return "2012-05-25,1";
}

void PeriodicThread::SetOwner(PeriodicTimer* owner) {
    ItsOwner = owner;
}

void PeriodicThread::StopThread() {
    ItsEndFlag = true;
}
