    // Written by the assembly cycle before it reads it; not a property.
    bool feedTwice = false;
    // Device speed of the pick or place move of a channel in the current cycle.
    int pickSpeed(int chl) const;
    int placeSpeed(int chl) const;
