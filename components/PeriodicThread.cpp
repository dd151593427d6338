#include "PeriodicThread.h"

#include "Clock.h"
#include "PeriodicTimer.h"

using namespace fw;

PeriodicThread::~PeriodicThread() = default;

void PeriodicThread::Event_Run() {
    if (ItsOwner.expired()) return;
    ItsLastTime = Microseconds();
    ItsNextTime = ItsLastTime + 15000.0;
    ItsEndFlag = false;
    while (!ItsEndFlag) {
        double now = Microseconds();
        if (ItsNextTime < now || now < ItsLastTime) {
            // The owner may have gone while we were suspended; once the pass
            // has begun it stays alive until the pass is over.
            Ref<PeriodicTimer> owner(ItsOwner.lock());
            if (!owner) break;
            owner->ExternalTrigger();
            ItsLastTime = now;
            ItsNextTime = now + 1000.0;
        }
        Yield();
    }
}

String PeriodicThread::VersionInfo() {
    return "2012-05-25,1";
}

void PeriodicThread::SetOwner(const Ref<PeriodicTimer>& owner) {
    ItsOwner = owner.shared();
}

void PeriodicThread::StopThread() {
    ItsEndFlag = true;
}
