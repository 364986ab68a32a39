#include <QGuiApplication>

#include "eventobjects.h"

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    EventObjects::createAll();
    return 0;
}
