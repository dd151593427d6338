// The yardsticks for start-up time, memory and CPU:
//   trivial_window            a plain Qt window of the game's size and nothing else;
//   trivial_window --menus    the same window with the game's Japanese menu bar
//                             and a repeating 11 ms timer that does nothing, which
//                             is what the game's title screen needs at the least;
//   trivial_window --timer1   the plain window with a 1 ms timer that does
//                             nothing, the least the high-speed mode polls;
//   trivial_window --repaint  the menus window repainting its 350 by 350 area
//                             every 33 ms, the least a game in play draws.
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <utility>

namespace {

void AddMenus(QMenuBar* bar) {
    QMenu* file = bar->addMenu("ファイル");
    file->addAction("閉じる", QKeySequence("Ctrl+W"))->setEnabled(false);
    file->addSeparator();
    file->addAction("終了", QKeySequence("Ctrl+Q"), qApp, &QApplication::quit);
    QMenu* edit = bar->addMenu("編集");
    edit->addAction("取り消し", QKeySequence("Ctrl+Z"))->setEnabled(false);
    edit->addSeparator();
    for (auto [text, key] : {std::pair{"カット", "Ctrl+X"}, {"コピー", "Ctrl+C"}, {"ペースト", "Ctrl+V"}, {"消去", ""}})
        edit->addAction(text, QKeySequence(key))->setEnabled(false);
    QMenu* game = bar->addMenu("ゲーム");
    game->addAction("開始", QKeySequence("Ctrl+T"));
    game->addSeparator();
    game->addAction("操作キーの設定...");
    game->addAction("高速処理")->setCheckable(true);
    game->addSeparator();
    QMenu* sound = game->addMenu("効果音");
    for (int i = 0; i <= 9; ++i) {
        QString text = i == 9 ? QString("消音") : QString("■").repeated(9 - i);
        sound->addAction(text)->setCheckable(true);
    }
    QMenu* help = bar->addMenu("help");
    help->addAction("Zorveloについて...");
    help->addAction("Zorveloの説明...");
}

// Fills its area anew on every paint, in a colour that changes each time.
class Canvas : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromHsv(frame_++ % 360, 128, 200));
    }

private:
    int frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* mode = argc < 2 ? "" : argv[1];
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    if (!std::strcmp(mode, "") || !std::strcmp(mode, "--timer1")) {
        QWidget window;
        window.setFixedSize(350, 350);
        window.setWindowTitle("trivial");
        if (*mode) tick.start(1);
        window.show();
        return app.exec();
    }
    QMainWindow window;
    auto* canvas = new Canvas;
    window.setCentralWidget(canvas);
    canvas->setFixedSize(350, 350);
    window.setWindowTitle("menus");
    AddMenus(window.menuBar());
    if (!std::strcmp(mode, "--repaint")) {
        QObject::connect(&tick, &QTimer::timeout, canvas, [canvas] { canvas->repaint(); });
        tick.start(33);
    } else {
        tick.start(11);
    }
    window.show();
    return app.exec();
}
