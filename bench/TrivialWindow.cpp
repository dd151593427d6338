// The yardsticks for start-up time, memory and idle CPU:
//   trivial_window          a plain Qt window of the game's size and nothing else;
//   trivial_window --menus  the same window with the game's Japanese menu bar
//                           and a repeating 11 ms timer that does nothing, which
//                           is what the game's title screen needs at the least.
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2 || std::strcmp(argv[1], "--menus") != 0) {
        QWidget window;
        window.setFixedSize(350, 350);
        window.setWindowTitle("trivial");
        window.show();
        return app.exec();
    }
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.centralWidget()->setFixedSize(350, 350);
    window.setWindowTitle("menus");
    AddMenus(window.menuBar());
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(11);
    window.show();
    return app.exec();
}
