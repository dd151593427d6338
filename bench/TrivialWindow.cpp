// The yardstick for start-up time and memory: a plain Qt window of the
// game's size and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(350, 350);
    window.setWindowTitle("trivial");
    window.show();
    return app.exec();
}
