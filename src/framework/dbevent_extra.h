    // Fills every setting that has a stored row, through the setters (each change signal is emitted
    // once) but without writing anything back. A missing row or column, or a stored value of the
    // wrong kind, is logged as a broken installation and leaves that property as it was; the result
    // is false then.
    bool syncFromDatabase();

private:
    // While the load runs, the write-back handlers stay silent.
    bool loading = false;

public:
