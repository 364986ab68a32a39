    // Reads the board thickness of the job file open on the work connection into pcbThinkness (no
    // change signal), then sets dbSync. Without its row nothing changes and the result is false.
    bool syncFromDatabase();
