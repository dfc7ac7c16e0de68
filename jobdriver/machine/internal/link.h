#pragma once
// The sub-board serial link: the 8-byte packets exchanged with the sub-boards over the board's serial channel, and
// the fibre link's and the initialisation flag's small queries.
//
// Command packets: 0xA5 or 0xF5, the command, four data bytes (zero when data is null), a check byte (XOR of bytes
// 0 to 5) and its inverse. Replies: 0xF9, six data bytes, the XOR of bytes 0 to 6.
#include "jobdriver/kestrin_subsystems.h"
#include "jobdriver/machine/internal/context.h"

class CSubBoardLink final : public IKeLink
{
  public:
    explicit CSubBoardLink(const KeMachineContext& context) : m_context(context) {}

    // 1 sent, else the result of one more write after a reset.
    int RS485SendCmd(unsigned char command, const unsigned char* data);
    // The channel's write result.
    int RsTxCommand(char command, const unsigned char* data, int resetFirst);
    // Asks the sub-board to send its last packet again (command 7).
    int RsRequestMcuSendLastPacket();
    // One reply gathered from the channel's fragments into out: a KeSerialReceiveResult's code.
    int RsReceiveDataPacket(unsigned char* out);
    // 1 when the board's serial buffer delivered a packet whose check byte is right (any first byte), else 0.
    int RS485RecvDataPacket(unsigned char* out);
    int IsFiberConnected() override;
    int SetCardInitedResult(int value);

  private:
    const KeMachineContext& m_context;
};
