/*
 * Shows the update dialog from the module's template resource, waits until it is closed and then
 * exits with 0, whatever the dialog returned.
 */
#include "platform/platform.h"
#include "ui/resource.h"
#include "ui/update_dialog.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // The template's SIPPREF control needs the shell's extra controls.
  SHInitExtraControls();
  HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(IDD_BATTERY_DFI_UPDATE), RT_DIALOG);
  HGLOBAL dialogTemplate = LoadResource(instance, resource);
  DialogBoxIndirectParamW(instance, static_cast<const DLGTEMPLATE*>(dialogTemplate), nullptr, UpdateDlgProc,
                          0);
  return 0;
}
