#pragma once
// Resource identifiers of velmora_admin.exe.

#define IDI_APP_ICON 101
