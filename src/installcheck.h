#pragma once
#include <QList>
#include <QString>

#include <functional>

// What start-up needs of the install and work directories. A missing or broken install directory
// otherwise shows only as default settings and a silent log; this names the directory and what
// is wrong with it, in a line for the console and a text for the operator's warning dialog.
namespace InstallCheck {

struct Report
{
    QString console;  // English, one line per directory at fault
    // The same for the operator, translated when asked: the check runs before the translator is in place.
    QList<std::function<QString()>> shown;
    QString dialog() const;
    bool ok() const { return console.isEmpty(); }
};

Report check(const QString& appDir, const QString& workDir);

}
