    // Reads the board thickness of the job file open on the work connection into pcbThinkness (no
    // change signal), then sets dbSync. Without its row nothing changes and the result is false.
    bool syncFromDatabase();
    // How the operator is told which component a message is about: its designator, followed by its
    // panel on a job of several panels ("R5 (拼板 2)"), alone on a job of one ("R5"). The machines'
    // tips and the work page's questions word it here only, so they never name one part two ways.
    Q_INVOKABLE static QString componentLabel(const QString& designator, int panel, int panels);
    // A row's stored panel as the run reads it (DbValue::panelNumber), for the pages' labels.
    Q_INVOKABLE static int panelNumber(const QVariant& panel);
