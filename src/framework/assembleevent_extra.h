    // Written by the assembly cycle before it reads it; not a property.
    bool feedTwice = false;
    // Where the board is, as the job of the run knows it (see boardoutline.h, a service's own type),
    // read once at Run; none outside a run, where every position passes.
    std::shared_ptr<const BoardOutline> boardOutline;
    // Device speed of the pick or place move of a channel in the current cycle.
    int pickSpeed(int chl) const;
    int placeSpeed(int chl) const;
