// SPDX-License-Identifier: MIT
// The trace pane: one row per statement, as zarvo-dev trace reports it. Only
// the rows in view are drawn, fetched from the worker a page at a time, so a
// trace of 200 000 rows costs nothing while it is scrolled away. The list is
// one stop in the Tab order; the arrow keys move inside, Enter opens the rule.
const rowHeight = 20;
const pageSize = 500;

export function makeTracePane(list, { fetchRows, openRule }) {
  let id = 0;
  let total = 0;
  let pages = new Map();
  let active = 0;
  const spacer = document.createElement('div');
  spacer.className = 'trace-spacer';
  list.append(spacer);

  function rowText(row) {
    return `${row.source}:${row.line}  ${row.text}  →  ${row.definition}:${row.ruleLine}  ${row.pattern}`;
  }

  function rowAt(index) {
    const rows = pages.get(Math.floor(index / pageSize));
    return Array.isArray(rows) ? rows[index % pageSize] ?? null : null;
  }

  function want(index) {
    const number = Math.floor(index / pageSize);
    if (pages.has(number))
      return;
    const asked = id;
    pages.set(number, 'asked');
    fetchRows(asked, number * pageSize, pageSize).then((rows) => {
      if (asked !== id)
        return;
      pages.set(number, rows);
      draw();
    });
  }

  function draw() {
    spacer.style.height = `${total * rowHeight}px`;
    const first = Math.max(0, Math.floor(list.scrollTop / rowHeight) - 5);
    const last = Math.min(total, first + Math.ceil((list.clientHeight || 300) / rowHeight) + 10);
    const drawn = [];
    for (let index = first; index < last; ++index) {
      const row = rowAt(index);
      if (row === null) {
        want(index);
        continue;
      }
      const item = document.createElement('div');
      item.className = 'trace-row';
      item.id = `trace-row-${index}`;
      item.role = 'option';
      item.dataset.index = String(index);
      item.setAttribute('aria-selected', String(index === active));
      item.style.top = `${index * rowHeight}px`;
      item.style.paddingLeft = `${row.depth * 1.2 + 0.3}em`;
      item.textContent = rowText(row);
      item.title = `go to the rule at ${row.definition}:${row.ruleLine}`;
      drawn.push(item);
    }
    list.replaceChildren(spacer, ...drawn);
    if (total > 0)
      list.setAttribute('aria-activedescendant', `trace-row-${active}`);
    else
      list.removeAttribute('aria-activedescendant');
    list.dataset.rows = String(total);
  }

  function open(index) {
    const row = rowAt(index);
    if (row !== null)
      openRule(row.definition, row.ruleLine);
  }

  function moveTo(index) {
    active = Math.max(0, Math.min(total - 1, index));
    const top = active * rowHeight;
    if (top < list.scrollTop)
      list.scrollTop = top;
    else if (top + rowHeight > list.scrollTop + list.clientHeight)
      list.scrollTop = top + rowHeight - list.clientHeight;
    draw();
  }

  list.addEventListener('scroll', () => requestAnimationFrame(draw));
  list.addEventListener('click', (event) => {
    const item = event.target.closest('.trace-row');
    if (item !== null) {
      active = Number(item.dataset.index);
      open(active);
    }
  });
  list.addEventListener('keydown', (event) => {
    const visible = Math.max(1, Math.floor(list.clientHeight / rowHeight));
    const moves = { ArrowDown: active + 1, ArrowUp: active - 1, PageDown: active + visible, PageUp: active - visible, Home: 0, End: total - 1 };
    if (event.key in moves && total > 0) {
      moveTo(moves[event.key]);
      event.preventDefault();
    } else if (event.key === 'Enter') {
      open(active);
      event.preventDefault();
    }
  });

  return {
    // A new trace: its id at the worker, the number of rows, the first rows.
    show(traceId, rowCount, firstRows) {
      id = traceId;
      total = rowCount;
      pages = new Map();
      for (let at = 0; at < firstRows.length; at += pageSize)
        pages.set(at / pageSize, firstRows.slice(at, at + pageSize));
      active = Math.min(active, Math.max(0, total - 1));
      draw();
    },
    get total() { return total; },
  };
}
