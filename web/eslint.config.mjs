// make lint: the page's scripts, with ESLint's recommended rules. They are classic scripts that the
// page loads in order (index.html), each adding one name that the later ones use.
import js from "@eslint/js";
import globals from "globals";

const pageNames = ["Connection", "SnapshotModel", "ScrollBar", "Controls", "Keyboard", "PageWindow", "DocumentStrip", "AutoSteps"];

export default [
  { ignores: ["node_modules/**", "eslint.config.mjs"] },
  js.configs.recommended,
  {
    files: ["*.js"],
    ignores: ["feed_worker.js"],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "script",
      globals: { ...globals.browser, ...Object.fromEntries(pageNames.map((name) => [name, "readonly"])) },
    },
    // A script's top-level name is for the scripts after it; a caught error may go unnamed in use.
    rules: {
      "no-unused-vars": ["error", { vars: "local", caughtErrors: "none" }],
      "no-redeclare": ["error", { builtinGlobals: false }],
    },
  },
  {
    // The browser tests load the model under Node as well.
    files: ["snapshot_model.js"],
    languageOptions: { globals: { module: "readonly" } },
  },
  {
    // The page's one event stream, shared by its tabs.
    files: ["feed_worker.js"],
    languageOptions: { ecmaVersion: 2022, sourceType: "script", globals: { ...globals.worker } },
    rules: { "no-unused-vars": ["error", { vars: "local", caughtErrors: "none" }] },
  },
];
