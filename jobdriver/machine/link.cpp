// The sub-board serial link on the machine context (see link.h).
#include "jobdriver/machine/internal/link.h"

#include "jobdriver/results.h"
#include "platform/kernel/clock.h"

#include <cstring>

namespace {

constexpr int kPacketBytes = 8;
constexpr unsigned char kReplyHead = 0xF9;
constexpr char kResendCommand = 7;
constexpr int kMaxResendRequests = 2;
constexpr int kMaxEmptyReadsInPacket = 10; // after part of a reply has arrived
constexpr int kMaxEmptyReads = 100;

void BuildCommand(unsigned char head, unsigned char command, const unsigned char* data, unsigned char* packet)
{
    packet[0] = head;
    packet[1] = command;
    for (int i = 0; i < 4; ++i)
        packet[2 + i] = data ? data[i] : 0;
    unsigned char x = 0;
    for (int i = 0; i < 6; ++i)
        x ^= packet[i];
    packet[6] = x;
    packet[7] = static_cast<unsigned char>(~x);
}

bool ReplyCheckOk(const unsigned char* packet)
{
    unsigned char x = 0;
    for (int i = 0; i < 7; ++i)
        x ^= packet[i];
    return x == packet[7];
}

} // namespace

int CSubBoardLink::RS485SendCmd(unsigned char command, const unsigned char* data)
{
    const BrindleApi& dev = m_context.Dev();
    dev.SYS_MRS_Reset();
    unsigned char packet[kPacketBytes];
    BuildCommand(0xA5, command, data, packet);
    if (dev.SYS_MRS_Write(packet, kPacketBytes)) {
        Sleep(100);
        return 1;
    }
    Sleep(1);
    dev.SYS_MRS_Reset();
    Sleep(1);
    return dev.SYS_MRS_Write(packet, kPacketBytes);
}

int CSubBoardLink::RsTxCommand(char command, const unsigned char* data, int resetFirst)
{
    const BrindleApi& dev = m_context.Dev();
    unsigned char packet[kPacketBytes];
    BuildCommand(0xF5, static_cast<unsigned char>(command), data, packet);
    if (resetFirst) dev.SYS_MRS_Reset();
    return dev.SYS_MRS_Write(packet, kPacketBytes);
}

int CSubBoardLink::RsRequestMcuSendLastPacket()
{
    m_context.Dev().SYS_MRS_Reset();
    return RsTxCommand(kResendCommand, nullptr, 1);
}

int CSubBoardLink::RsReceiveDataPacket(unsigned char* out)
{
    if (!out) return KeCallerCode(KeSerialReceiveResult::NoBuffer);
    const BrindleApi& dev = m_context.Dev();
    int received = 0, emptyReads = 0, resendRequests = 0;
    KeSerialReceiveResult result = KeSerialReceiveResult::NoReply;
    bool resendDue = false;
    while (received < kPacketBytes) {
        // The channel's read hands back the bytes it received and their count. It is asked for no more than the
        // packet still lacks, so that a long read can never run past the end of out.
        unsigned char buffer[kPacketBytes];
        int wanted = kPacketBytes - received;
        const int payload = dev.SYS_MRS_Read(buffer, &wanted);
        if (payload >= 1 && payload <= kPacketBytes - received) {
            std::memcpy(out + received, buffer, size_t(payload));
            received += payload;
            emptyReads = 0;
            if (received >= kPacketBytes) {
                if (out[0] == kReplyHead && ReplyCheckOk(out)) {
                    result = KeSerialReceiveResult::Received;
                    break;
                }
                received = 0;
                resendDue = true;
            }
        } else {
            // Nothing, or a failed read: both count as empty, so a dead channel ends in resend requests and then
            // in no reply rather than in a loop without end.
            Sleep(10);
            ++emptyReads;
            if ((received > 0 && emptyReads > kMaxEmptyReadsInPacket) || emptyReads > kMaxEmptyReads) resendDue = true;
        }
        if (resendDue) {
            if (resendRequests >= kMaxResendRequests) {
                result = KeSerialReceiveResult::NoReply;
                break;
            }
            if (!RsRequestMcuSendLastPacket()) {
                result = KeSerialReceiveResult::ResendRefused;
                break;
            }
            ++resendRequests;
            received = 0;
            emptyReads = 0;
            resendDue = false;
        }
    }
    return KeCallerCode(result);
}

int CSubBoardLink::RS485RecvDataPacket(unsigned char* out)
{
    if (!out) return 0;
    unsigned char packet[kPacketBytes] = {};
    if (!m_context.Dev().SYS_GetRsBufData(packet, kPacketBytes)) return 0;
    if (!ReplyCheckOk(packet)) return 0;
    std::memcpy(out, packet, kPacketBytes);
    return 1;
}

int CSubBoardLink::IsFiberConnected()
{
    return m_context.Dev().SYS_IsFiberComed();
}

int CSubBoardLink::SetCardInitedResult(int value)
{
    return m_context.Dev().SYS_SetInitedFlag(value);
}
