#include "ShellTestFixture.h"

#include <QWidget>
#include <QWindow>
#include <functional>
#include <vector>

#include "Timer.h"
#include "WidgetHandle.h"

using namespace fw;

namespace {

// Runs one step every 100 ms of virtual time while a modal loop runs.
class Steps {
public:
    explicit Steps(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
        timer_->SetPeriod(100);
        timer_->Action = [this] {
            if (next_ < steps_.size()) steps_[next_++]();
        };
        timer_->SetMode(2);
    }
    ~Steps() { timer_->SetMode(0); }
    bool Done() const { return next_ == steps_.size(); }

private:
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    Ref<Timer> timer_ = New<Timer>();
};

}  // namespace

// The two modal dialogs belong to the window they block, so that the
// desktop keeps them together; one minimised all the same comes back when
// the blocked window is activated, and minimising closes neither.
TEST_F(ShellTest, ModalDialogsStayWithTheWindowTheyBlock) {
    struct Case {
        const char* what;
        std::function<void()> open;  // returns once the dialog has closed
    };
    const Case cases[] = {
        {"About box", [] { App()->_AppleAbout_Action(); }},
        {"key dialog", [this] { main->_GameMenuKeyConfig_Action(); }},
    };
    Boot();
    UntilReady();
    QWidget* blocked = main->NativeWidget();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Window> dialog;
        Steps steps({
            [&] {
                dialog = Window::Front();
                ASSERT_TRUE(dialog);
                ASSERT_NE(dialog, Ref<Window>(main));
                QWidget* top = dialog->NativeWidget();
                ASSERT_TRUE(top->windowHandle());
                EXPECT_EQ(top->windowHandle()->transientParent(), blocked->windowHandle());
                top->showMinimized();
            },
            [&] {
                EXPECT_TRUE(dialog->IsOpen()) << "minimising closes nothing";
                EXPECT_TRUE(dialog->NativeWidget()->isMinimized());
                blocked->activateWindow();
            },
            [&] {
                EXPECT_FALSE(dialog->NativeWidget()->isMinimized()) << "back with the blocked window";
                EXPECT_TRUE(dialog->NativeWidget()->isVisible());
                EXPECT_EQ(Window::Front(), dialog);
                dialog->Close();
            },
        });
        c.open();
        EXPECT_TRUE(steps.Done());
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->IsClosed());
        EventLoop::ProcessPending();
    }
    EXPECT_TRUE(main->IsOpen());
}
