#pragma once
// The lab's settings file as the programs that write a protocol reach it: the viewer's
// own file (radplot.ini) unless --settings names another, read and counted with the
// viewer's code.
#include "programs/radreport/protocol_options.h"

namespace rad::programs::radreport {

ProtocolStore viewerProtocolStore();

}  // namespace rad::programs::radreport
