/*
 * Bundles every machine subsystem on one context and one state into one exported object. The
 * subsystems reach each other through the references handed over at construction.
 */
#pragma once
// The machine control in subsystems on one context: CKeObj holds one CKeMachine on the process's context and
// forwards to it; a test builds one on a context of its own.
#include "jobdriver/machine/capping.h"
#include "jobdriver/machine/cleaning.h"
#include "jobdriver/machine/context.h"
#include "jobdriver/machine/headdrive.h"
#include "jobdriver/machine/headgroups.h"
#include "jobdriver/machine/homing.h"
#include "jobdriver/machine/ink.h"
#include "jobdriver/machine/link.h"
#include "jobdriver/machine/manual.h"
#include "jobdriver/machine/media.h"
#include "jobdriver/machine/motion.h"
#include "jobdriver/machine/stations.h"
#include "jobdriver/machine/tile.h"

#include "jobdriver/kestrin_export.h"

KESTRIN_INTERFACE_BEGIN

class CKeMachine
{
  public:
    // Construction only wires references: capping is handed to homing before it is built. The
    // shown constructors just store what they get.
    CKeMachine(const KeMachineContext& context, IKeMachinePeers& peers)
        : context(context), homing(this->context, state, capping, peers), capping(this->context, state, homing, peers),
          media(this->context, capping, homing, peers), link(this->context), motion(this->context, state),
          manual(this->context, state, capping, homing, media), headGroups(this->context, state, motion),
          headDrive(this->context, state), ink(this->context, state, capping, headDrive),
          cleaning(this->context, state, capping, homing, media, ink),
          stations(this->context, state, capping, cleaning, ink, motion), tile(this->context, state, peers)
    {
    }
    // The subsystems hold references to their siblings, context and state, so a copy's would point
    // into the original.
    CKeMachine(const CKeMachine&) = delete;
    CKeMachine& operator=(const CKeMachine&) = delete;

    // Declared before every subsystem, so it exists when they bind to it.
    const KeMachineContext context;
    KeMachineState state;
    CHoming homing;
    CCapping capping;
    CMedia media;
    CSubBoardLink link;
    CMotion motion;
    CManualMotion manual;
    CHeadGroups headGroups;
    CHeadDrive headDrive;
    CInk ink;
    CCleaning cleaning;
    CStations stations;
    CTileLine tile;
};

KESTRIN_INTERFACE_END
