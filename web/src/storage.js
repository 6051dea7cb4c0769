// SPDX-License-Identifier: MIT
// The workspace kept in the browser (localStorage): saved as it changes,
// read back on the next visit; and the one it replaced, one click away.
const currentKey = 'zarvo-playground/workspace';
const previousKey = 'zarvo-playground/previous';

function read(key) {
  try {
    const value = JSON.parse(window.localStorage.getItem(key) ?? 'null');
    return value !== null && typeof value === 'object' && value.files !== null && typeof value.files === 'object' ? value : null;
  } catch {
    return null;
  }
}

// True when kept; false when the browser refuses (no storage, or full).
function write(key, workspace) {
  try {
    window.localStorage.setItem(key, JSON.stringify(workspace));
    return true;
  } catch {
    return false;
  }
}

export const savedWorkspace = () => read(currentKey);
export const saveWorkspace = (workspace) => write(currentKey, workspace);
export const previousWorkspace = () => read(previousKey);
export const keepPrevious = (workspace) => write(previousKey, workspace);
