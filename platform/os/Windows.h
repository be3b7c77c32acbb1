// The operating-system layer as one include: kernel, security, shell and memory calls with Windows names.
#pragma once

#include "platform/os/ClipboardFormats.h"
#include "platform/os/Event.h"
#include "platform/os/FileMapping.h"
#include "platform/os/GlobalMemory.h"
#include "platform/os/Handles.h"
#include "platform/os/Mutex.h"
#include "platform/os/Pipes.h"
#include "platform/os/Process.h"
#include "platform/os/RuntimeFolder.h"
#include "platform/os/Security.h"
#include "platform/os/Shell.h"
#include "platform/os/SystemInfo.h"
#include "platform/os/WinTypes.h"
