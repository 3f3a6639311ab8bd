/**
 * The text a screen shows for a failure. A command's error text arrives as a plain string and is
 * shown unchanged; a failure the page raised itself (an Error) reads "Error: " and its message.
 * The screen's own fallback is used only when the failure carries no text at all.
 */
export function textoDeFalla(falla: unknown, respaldo: string): string {
  if (falla === null || falla === undefined) return respaldo
  return String(falla) || respaldo
}
