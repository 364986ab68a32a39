#pragma once
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QQuickImageProvider>
#include <memory>

// The newest image of each id and how many were published under it.
struct ImgStore
{
    QMap<QString, QImage> mapImg;
    QMap<QString, int> mapCnt;
    mutable QMutex lock;  // the QML engine may request images from its own loader thread

    void push(const QString& id, const QImage& image);
    QString getImgSource(const QString& id);
    QImage latest(const QString& request) const;
};

// The image provider "queue". The QML engine owns it and deletes it with the engine; the images
// themselves live in the shared store, so ImgEvent keeps working whatever the engine does.
class ImgQueue : public QQuickImageProvider
{
public:
    explicit ImgQueue(std::shared_ptr<ImgStore> store);

    QString name() const { return QStringLiteral("queue"); }
    void push(const QString& id, const QImage& image) { store->push(id, image); }
    QString getImgSource(const QString& id) { return store->getImgSource(id); }
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<ImgStore> store;
};
