    // Written by the assembly cycle before it reads it; not a property.
    bool feedTwice = false;
    // Where the board is, as the job of the run knows it (see boardoutline.h); empty outside a run.
    QVariantList boardOutline;
    // Device speed of the pick or place move of a channel in the current cycle.
    int pickSpeed(int chl) const;
    int placeSpeed(int chl) const;
