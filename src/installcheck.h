#pragma once
#include <QString>

// What start-up needs of the install and work directories. A missing or broken install directory
// otherwise shows only as default settings and a silent log; this names the directory and what
// is wrong with it, in a line for the console and a text for the operator's warning dialog.
namespace InstallCheck {

struct Report
{
    QString console;  // English, one line per directory at fault
    QString dialog;   // the same for the operator
    bool ok() const { return console.isEmpty(); }
};

Report check(const QString& appDir, const QString& workDir);

}
