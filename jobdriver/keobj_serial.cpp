// CKeObj: the 8-byte packets exchanged with sub-boards over the board's serial channel, the fibre link to the
// head-board side and the re-attachment to a board an earlier run initialised.
#include "jobdriver/device.h"
#include "jobdriver/keobj.h"
#include "jobdriver/mcuvtobj.h"
#include "jobdriver/module_state.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPacketBytes = 8;
constexpr unsigned char kReplyHead = 0xF9;
constexpr char kResendCommand = 7;
constexpr int kMaxResendRequests = 2;
constexpr int kMaxEmptyReadsInPacket = 10; // after part of a reply has arrived
constexpr int kMaxEmptyReads = 100;
constexpr int64_t kHomeTolerance = 100; // counts from home within which a re-attach may take the carriage as homed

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

int CKeObj::RS485SendCmd(unsigned char command, const unsigned char* data)
{
    const BrindleApi& dev = KeDev();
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

int CKeObj::RsTxCommand(char command, const unsigned char* data, int resetFirst)
{
    const BrindleApi& dev = KeDev();
    unsigned char packet[kPacketBytes];
    BuildCommand(0xF5, static_cast<unsigned char>(command), data, packet);
    if (resetFirst) dev.SYS_MRS_Reset();
    return dev.SYS_MRS_Write(packet, kPacketBytes);
}

int CKeObj::RsRequestMcuSendLastPacket()
{
    KeDev().SYS_MRS_Reset();
    return RsTxCommand(kResendCommand, nullptr, 1);
}

int CKeObj::RsReciveDataPacket(unsigned char* out)
{
    if (!out) return KeCallerCode(KeSerialReceiveResult::NoBuffer);
    const BrindleApi& dev = KeDev();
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

int CKeObj::RS485RecvDataPacket(unsigned char* out)
{
    if (!out) return 0;
    unsigned char packet[kPacketBytes] = {};
    if (!KeDev().SYS_GetRsBufData(packet, kPacketBytes)) return 0;
    if (!ReplyCheckOk(packet)) return 0;
    std::memcpy(out, packet, kPacketBytes);
    return 1;
}

int CKeObj::IsFiberConnected()
{
    return KeDev().SYS_IsFiberComed();
}

int CKeObj::SetCardInitedResult(int value)
{
    return KeDev().SYS_SetInitedFlag(value);
}

int CKeObj::FiberReConnect()
{
    return KeCallerCode(ReconnectFibre());
}

KeReconnectResult CKeObj::ReconnectFibre()
{
    const BrindleApi& dev = KeDev();
    KeModuleState& module = KeModule();
    dev.IMG_SetPrintState(0, 3);
    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    if (!dev.SYS_EnableFilberCom(1)) return KeReconnectResult::FibreLink;
    const uint32_t groups = module.headGroupMask;
    for (int b = 0; b < 2; ++b)
        if ((groups >> b & 1) && !dev.SYS_PHBComIsOk(b)) return KeReconnectResult::HeadBoardLink;
    if (!dev.SYS_MovCardInit(groups)) return KeReconnectResult::MotionCard;
    dev.SYS_EnableSupply(1, 255);

    unsigned channels = 0;
    CalCVPDMask(channels);
    // Each group's column length goes to that group's engine at the current gray mode, as the gray-mode switch
    // sends it: a job started next reads the engines' lengths as they are.
    const uint32_t dataLines = KeParam().nDataLines;
    for (int g = 0; g < 4; ++g) {
        m_colDataLen[g] = m_channelsPerGroup[g] * dataLines / 32;
        if (module.headGroupMask >> g & 1) dev.IMG_SetColDataLen(int(m_colDataLen[g] * m_grayMode), g);
    }

    if (!SetChannalFireWidth()) {
        Sleep(10);
        if (!SetChannalFireWidth()) return KeReconnectResult::FireWidth;
    }
    return KeReconnectResult::Done;
}

int CKeObj::QueryIsSysInited()
{
    const KeReattachResult result = [&] {
        const BrindleApi& dev = KeDev();
        const tag_PRINT_PARAM& p = KeParam();
        tag_Printer_Info& info = KePrinterInfo();
        KeModuleState& module = KeModule();

        if (dev.SYS_DevIsLoaded() != 0 || !dev.SYS_QueryInitedResult()) return KeReattachResult::NotInitialised;
        if (std::llabs(int64_t(dev.MOV_GetXPosition()) - int64_t(kXHome)) >= kHomeTolerance)
            return KeReattachResult::NotAtHome;

        dev.MOV_SetOrientParam(0);
        UpdateMovConfig();
        dev.SYS_SetPHType(int(p.nHeadType), 2, 0);
        info.dwMainFpgaVer = dev.SYS_GetMainFpgaVerion();
        dev.SYS_GetMovCrdFpgaVerion(info.dwMovFpgaVer);
        if (!dev.SYS_EnableFilberCom(1)) {
            Log(LogLevel::Warning, "kestrin", "re-attach: the fibre link did not open");
            return KeReattachResult::FibreLink;
        }

        unsigned channels = 0;
        CalCVPDMask(channels);
        for (int b = 0; b < 2; ++b)
            if ((module.headGroupMask >> b & 1) && !dev.IMG_SetValidDataMask(m_validDataMask[b], b)) {
                Logf(LogLevel::Warning, "kestrin", "re-attach: sub-board %d refused its valid-data mask", b);
                return KeReattachResult::ValidDataMask;
            }
        // This run never initialised the board, so the lengths are worked out here as the initialisation does; each
        // goes to its own group's engine at the current gray mode.
        for (int g = 0; g < 4; ++g) {
            m_colDataLen[g] = m_channelsPerGroup[g] * p.nDataLines / 32;
            if (module.headGroupMask >> g & 1) dev.IMG_SetColDataLen(int(m_colDataLen[g] * m_grayMode), g);
        }

        unsigned mcuId = info.dwMcuId;
        if (KeMcu().ReadBoardId(&mcuId, -1)) info.dwMcuId = mcuId;
        m_initialised = 1;
        return KeReattachResult::Attached;
    }();
    return KeCallerCode(result);
}
