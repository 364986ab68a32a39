#pragma once
#include "machine.h"

// The seven machine objects, created once by the program and kept until it ends.
struct MachineObjects
{
    MachineObjects();

    Machine boot_machine;
    Machine manual_machine;
    Machine setting_machine;
    Machine tools_machine;
    Machine edit_machine;
    Machine work_machine;
    Machine loginfo_machine;
};
