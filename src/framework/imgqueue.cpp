#include "imgqueue.h"

#include "eventobjects.h"

void ImgStore::push(const QString& id, const QImage& image)
{
    QMutexLocker guard(&lock);
    mapImg.insert(id, image);
    mapCnt[id] += 1;
}

QString ImgStore::getImgSource(const QString& id)
{
    QMutexLocker guard(&lock);
    // operator[] inserts a zero count for an id that was never pushed.
    return QStringLiteral("image://queue/%1/%2").arg(id).arg(mapCnt[id]);
}

QImage ImgStore::latest(const QString& request) const
{
    // Only the part before the first slash is the id, so any count returns the newest image.
    const QString key = request.section(QLatin1Char('/'), 0, 0);
    QMutexLocker guard(&lock);
    return mapImg.value(key);
}

ImgQueue::ImgQueue(std::shared_ptr<ImgStore> shared)
    : QQuickImageProvider(QQuickImageProvider::Image), store(std::move(shared))
{
}

QImage ImgQueue::requestImage(const QString& id, QSize*, const QSize&)
{
    return store->latest(id);
}

void ImgEvent::init()
{
    store = std::make_shared<ImgStore>();
    imageProvider = new ImgQueue(store);
}

void ImgEvent::enqueue(const QString& id, const QImage& image)
{
    store->push(id, image);
    queue = id;
    emit queueChanged(queue);
}

QImage ImgEvent::dequeue(const QString& id) const
{
    return store->latest(id);
}

QString ImgEvent::filter(const QString&, const QString& id) const
{
    return store->getImgSource(id);
}

QString ImgEvent::imageProviderName() const
{
    return QStringLiteral("queue");
}
