    Q_PROPERTY(QString queue READ queueGet NOTIFY queueChanged)
    // The id published last; read-only.
    QString queue;
    // The provider registered with the QML engine; the engine owns it. Images live in `store`,
    // which this object shares with the provider, so publishing and fetching outlive the engine.
    ImgQueue* imageProvider = nullptr;
    std::shared_ptr<ImgStore> store;

    Q_INVOKABLE QString queueGet() const { return queue; }
    Q_INVOKABLE void enqueue(const QString& id, const QImage& image);
    Q_INVOKABLE QImage dequeue(const QString& id) const;
    Q_INVOKABLE QString filter(const QString& queue, const QString& id) const;
    QString imageProviderName() const;

Q_SIGNALS:
    void queueChanged(const QString& queue);

public:
