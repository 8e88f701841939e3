/*
 * Sends the two caption-converter notices over the Captioning message queue and keeps the last
 * Caption Xlator value that reached it. Every public call goes through Send, which resolves the
 * queue key, opens the queue and posts one CaptionBroadcast with configID 0. A failure at either
 * step is logged and answered false. Instances only manage the class-wide remembered value.
 */
#include "child/kx9/features/feature_kx9_external.h"

#include "pantry/queue/cfgmgr_messages.h"

#include <cstdio>

CFeature_KX9_External::CFeature_KX9_External(uint32_t captionXlator)
{
    // Later instances leave the remembered value alone, so a second construction with another
    // argument does not replace it while the first lives.
    if (!s_initialised) {
        s_captionXlator = captionXlator;
        s_initialised = true;
    }
    ++s_count;
}

CFeature_KX9_External::~CFeature_KX9_External()
{
    // The guard keeps the count from going below zero. Only the step to zero clears the flag, so
    // the next instance seeds the value again.
    if (s_count > 0 && --s_count == 0)
        s_initialised = false;
}

bool CFeature_KX9_External::Send(long type, uint32_t paramID, uint32_t value)
{
    // The queue is opened anew for every notice, so a caption converter started (or a queue
    // removed) at any time is found on the next one.
    const key_t key = cfgmsg::QueueKey(cfgmsg::Queue::Captioning);
    if (key == -1) {
        std::fprintf(stderr, "CConfigAccess_KX9::Init(): ftok (CaptioningQ_string, 0):%i failed\n", int(key));
        return false;
    }
    const int msqid = cfgmsg::OpenQueue(cfgmsg::Queue::Captioning);
    if (msqid == -1) {
        std::fprintf(stderr, "CConfigAccess_KX9::Init(): _CaptioningQ initialization failed\n");
        return false;
    }
    cfgmsg::CaptionBroadcast body;
    body.configID = 0;
    body.paramID = paramID;
    body.value = value;
    return cfgmsg::Send(msqid, type, body);
}

bool CFeature_KX9_External::SetCaptionXlator(uint32_t value)
{
    // The value is stored only after the send succeeded, so RefreshCaptionXlator resends a value
    // that reached the queue.
    if (!Send(cfgmsg::CFG_BROADCAST_CAPTION_XLATOR_CHANGE, cfgmsg::kParamCaptionXlator, value))
        return false;
    s_captionXlator = value;
    return true;
}

bool CFeature_KX9_External::RefreshCaptionXlator() { return SetCaptionXlator(s_captionXlator); }

bool CFeature_KX9_External::SendConversionType(uint32_t conversionType)
{
    return Send(cfgmsg::CFG_BROADCAST_CONVERSION_CHANGE, cfgmsg::kParamConversionType, conversionType);
}
