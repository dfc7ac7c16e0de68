/*
 * Gathers the machine control's subsystems into one object on one context and one shared state.
 * Each subsystem gets references to the machine's context copy, the state and the sibling
 * subsystems it stands on, so the subsystems call each other directly.
 */
#pragma once
// The machine control in subsystems on one context: CKeObj holds one CKeMachine on the process's context and
// forwards to it; a test builds one on a context of its own.
#include "jobdriver/machine/internal/capping.h"
#include "jobdriver/machine/internal/cleaning.h"
#include "jobdriver/machine/internal/context.h"
#include "jobdriver/machine/internal/headdrive.h"
#include "jobdriver/machine/internal/headgroups.h"
#include "jobdriver/machine/internal/homing.h"
#include "jobdriver/machine/internal/ink.h"
#include "jobdriver/machine/internal/link.h"
#include "jobdriver/machine/internal/manual.h"
#include "jobdriver/machine/internal/media.h"
#include "jobdriver/machine/internal/motion.h"
#include "jobdriver/machine/internal/stations.h"
#include "jobdriver/machine/internal/tile.h"

class CKeMachine
{
  public:
    // Members are built in declaration order, not the order of this list, so homing binds capping
    // before capping exists. Passing this->context rather than the parameter ties every subsystem
    // to the machine's own copy.
    CKeMachine(const KeMachineContext& context, IKeMachinePeers& peers)
        : context(context), homing(this->context, state, capping, peers), capping(this->context, state, homing, peers),
          media(this->context, capping, homing, peers), link(this->context), motion(this->context, state),
          manual(this->context, state, capping, homing, media), headGroups(this->context, state, motion),
          headDrive(this->context, state), ink(this->context, state, capping, headDrive),
          cleaning(this->context, state, capping, homing, media, ink),
          stations(this->context, state, capping, cleaning, ink, motion), tile(this->context, state, peers)
    {
    }
    // A copy would keep references into the source.
    CKeMachine(const CKeMachine&) = delete;
    CKeMachine& operator=(const CKeMachine&) = delete;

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
