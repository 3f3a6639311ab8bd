declare const __VERSION_APP__: string

/** The application's version, taken from the front end's package when it is built. */
export const VERSION_APP: string = __VERSION_APP__
