    // Reads the job geometry from the job file open on the edit connection straight into the
    // members (no change signal, no write-back), then sets dbSync. A job file that lacks one of
    // the rows is broken: nothing is changed, dbSync is left alone, and the result is false.
    bool syncFromDatabase();
