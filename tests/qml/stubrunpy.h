#pragma once
#include <QHash>
#include <QObject>
#include <QVariant>

// Stands in for the Python engine in the QML tests: records every call and answers what the
// test set for that function ("ok" otherwise). Answers queued for a function come first, one per
// call in the order queued, so a page that calls the same function twice gets two answers.
class StubRunPy : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList calls READ calls)
public:
    Q_INVOKABLE QVariant callFunc(const QString& name, const QVariantList& args = QVariantList())
    {
        m_calls.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("args"), args}});
        QVariantList& queued = m_queued[name];
        if (!queued.isEmpty())
            return queued.takeFirst();
        return m_results.value(name, QStringLiteral("ok"));
    }
    Q_INVOKABLE void setResult(const QString& name, const QVariant& result) { m_results.insert(name, result); }
    Q_INVOKABLE void queue(const QString& name, const QVariant& answer) { m_queued[name].append(answer); }
    Q_INVOKABLE void reset()
    {
        m_calls.clear();
        m_results.clear();
        m_queued.clear();
    }
    QVariantList calls() const { return m_calls; }

private:
    QVariantList m_calls;
    QVariantMap m_results;
    QHash<QString, QVariantList> m_queued;
};
