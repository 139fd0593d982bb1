/*
 * Builds a new Policy on every call, passing it nothing but a role string, so callers do not share
 * one object.
 */
#include "PolicyDefault.h"

namespace Velmora::Proc {

PolicyPtr PolicyDefault::CreateEncoderPolicy()
{
    return PolicyPtr(new Policy("encoder"));
}
PolicyPtr PolicyDefault::CreateDecoderPolicy()
{
    return PolicyPtr(new Policy("decoder"));
}
PolicyPtr PolicyDefault::CreateMuxerPolicy()
{
    return PolicyPtr(new Policy("muxer"));
}
PolicyPtr PolicyDefault::CreateParserPolicy()
{
    return PolicyPtr(new Policy("parser"));
}

} // namespace Velmora::Proc
