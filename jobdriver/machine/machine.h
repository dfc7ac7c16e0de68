#pragma once
// The machine control in subsystems on one context: CKeObj holds one CKeMachine on the process's context and
// forwards to it; a test builds one on a context of its own.
#include "jobdriver/machine/capping.h"
#include "jobdriver/machine/context.h"
#include "jobdriver/machine/homing.h"
#include "jobdriver/machine/link.h"
#include "jobdriver/machine/media.h"

#include "jobdriver/kestrin_export.h"

KESTRIN_INTERFACE_BEGIN

class CKeMachine
{
  public:
    CKeMachine(const KeMachineContext& context, IKeMachinePeers& peers)
        : context(context), homing(this->context, state, capping, peers), capping(this->context, state, homing, peers),
          media(this->context, capping, homing, peers), link(this->context)
    {
    }
    CKeMachine(const CKeMachine&) = delete;
    CKeMachine& operator=(const CKeMachine&) = delete;

    const KeMachineContext context;
    KeMachineState state;
    CHoming homing;
    CCapping capping;
    CMedia media;
    CSubBoardLink link;
};

KESTRIN_INTERFACE_END
