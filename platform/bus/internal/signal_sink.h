#pragma once
// The receiver of a client's signals: the bus connection hands it each matching signal on its thread.
#include "platform/bus/bus.h"

#include <QDBusMessage>
#include <QObject>

#include <deque>

namespace vbus {

class CSignalSink : public QObject
{
    Q_OBJECT
  public:
    std::deque<BusSignal> received;

  public slots:
    void onSignal(const QDBusMessage& message);
};

// The value of a QVariant of a bus argument; false for a kind the room does not carry.
bool ToBusValue(const QVariant& v, BusValue* out);

} // namespace vbus
